// MP4 atoms, NAL bit reading, avcC and SPS readers; movie fixtures are made with ffmpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "streaming/encoders/AVCConfigReader.h"
#include "streaming/encoders/MP4Atom.h"
#include "streaming/encoders/NALUnit.h"
#include "streaming/encoders/SPSReader.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// MP4 header fields are big-endian, so the high byte goes first: be32(20) gives 0, 0, 0, 20.
Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
// The size is written as given and never checked against the payload, so a test can claim
// anything. An honest value counts the 8 header bytes: 12 for a 4-byte payload.
Bytes atom(std::uint32_t size, const char* type, const Bytes& payload) {
  Bytes b = be32(size);
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

class ReaderFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = foundation::joinPath(root_.path(), name);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before a reader opens the returned path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
  }
  // Encodes one second of test picture with ffmpeg into an MP4 and returns its avcC payload.
  Bytes avcCOf(const std::string& name, const std::string& size, const std::string& extra) {
    const std::string path = foundation::joinPath(root_.path(), name);
    int code = 0;
    kwltest::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                            ":rate=5 -frames:v 2 -c:v libx264 -pix_fmt yuv420p " + extra + " '" + path + "'",
                        &code, true);
    // ASSERT macros return no value, so they cannot be used in a function that returns Bytes.
    // Failures here end in an empty result, which the caller has to check.
    EXPECT_EQ(code, 0);
    auto root = MP4Atom::openFile(path);
    if (!root) return {};
    std::shared_ptr<MP4Atom> a = root;
    for (const char* t : {"moov", "trak", "mdia", "minf", "stbl", "stsd"}) {
      // fourCC takes an array of five chars, and the loop variable has decayed to a pointer. The
      // cast is good only while each name in the list is a literal of exactly four letters.
      a = a->childOfType(MP4Atom::fourCC(*reinterpret_cast<const char(*)[5]>(t)), 0);
      if (!a) {
        ADD_FAILURE() << "no " << t;
        return {};
      }
    }
    a->setChildOffset(8);  // version, flags and entry count
    auto avc1 = a->nextChild();
    if (!avc1 || avc1->type() != MP4Atom::fourCC("avc1")) return {};
    // The 78 bytes are 8 of the general sample entry and 70 of the visual fields. Child atoms
    // start only after them.
    auto avcC = avc1->childOfType(MP4Atom::fourCC("avcC"), 78);  // behind the visual sample entry
    if (!avcC) return {};
    return avcC->readAt(0, static_cast<std::size_t>(avcC->length()));
  }
  kwltest::TempDataRoot root_;
};

TEST_F(ReaderFiles, WalksAtomsWithSizeZeroLargeSizeUuidAndOverlongSizes) {
  Bytes uuidPayload(16, 0xAB);  // extended type
  uuidPayload.insert(uuidPayload.end(), {1, 2, 3});
  // A 32-bit size of 1 says that the real size follows the type as 64 bits. Here it is 20: a
  // 16-byte header and 4 bytes of payload.
  Bytes large = be32(1);
  large.insert(large.end(), {'f', 'r', 'e', 'e'});
  for (auto b : be32(0)) large.push_back(b);
  for (auto b : be32(20)) large.push_back(b);
  large.insert(large.end(), {9, 9, 9, 9});
  Bytes file = atom(12, "ftyp", {0, 0, 0, 1});
  file.insert(file.end(), large.begin(), large.end());
  // The 19 bytes are the 16-byte extended type and 3 of payload. The reader counts the extended
  // type as header, so the child's length is 3.
  const Bytes u = atom(8 + 19, "uuid", uuidPayload);
  file.insert(file.end(), u.begin(), u.end());
  // Size 0 means that the atom runs to the end of the file, so it can only come last.
  const Bytes last = atom(0, "mdat", {7, 7, 7, 7, 7});
  file.insert(file.end(), last.begin(), last.end());
  auto root = MP4Atom::openFile(write("atoms.mov", file));
  ASSERT_TRUE(root);
  // No atom in the bytes has this type; the reader gives it to the root that stands for the whole
  // file.
  EXPECT_EQ(root->type(), MP4Atom::fourCC("file"));

  // Offsets point at payloads, not headers. The atoms start at 0, 12, 32 and 59, and their headers
  // take 8, 16, 24 and 8 bytes, so the uuid payload starts at 32 + 24 = 56.
  struct Row {
    const char* type;
    std::int64_t offset, length;
  } rows[] = {{"ftyp", 8, 4}, {"free", 12 + 16, 4}, {"uuid", 32 + 24, 3}, {"mdat", 59 + 8, 5}};
  for (const auto& r : rows) {
    auto child = root->nextChild();
    ASSERT_TRUE(child) << r.type;
    EXPECT_EQ(child->type(), MP4Atom::fourCC(*reinterpret_cast<const char(*)[5]>(r.type)));
    EXPECT_EQ(child->offset(), r.offset) << r.type;
    EXPECT_EQ(child->length(), r.length) << r.type;
  }
  EXPECT_FALSE(root->nextChild());
  // The walk has already ended, yet the search finds the atom because it starts from the offset
  // passed in. Ten bytes are asked for and the five that exist come back.
  EXPECT_EQ(root->childOfType(MP4Atom::fourCC("mdat"), 0)->readAt(0, 10), (Bytes{7, 7, 7, 7, 7}));

  // An atom whose size passes its parent's end is not returned, and the walk stays put.
  Bytes bad = atom(12, "ftyp", {0, 0, 0, 1});
  // This atom starts at 12 and claims to end at 112, while the file ends at 22.
  const Bytes over = atom(100, "moov", {1, 2});
  bad.insert(bad.end(), over.begin(), over.end());
  auto badRoot = MP4Atom::openFile(write("bad.mov", bad));
  ASSERT_TRUE(badRoot->nextChild());
  EXPECT_FALSE(badRoot->nextChild());
  EXPECT_FALSE(badRoot->nextChild());
  // A truncated header ends the walk quietly.
  auto cut = MP4Atom::openFile(write("cut.mov", Bytes{0, 0, 0}));
  EXPECT_FALSE(cut->nextChild());
}

TEST_F(ReaderFiles, SizesFromHeadersAreBoundByTheFile) {
  // A 64-bit size so large that adding it to the walk's position would overflow, and one
  // past the signed range: neither becomes a child, and the walk stays put.
  for (std::uint64_t claimed : {0x7FFFFFFFFFFFFFF8ull, 0xFFFFFFFFFFFFFFF0ull}) {
    // The second atom starts at 12. The first claimed size is 7 below the signed 64-bit maximum,
    // so adding 12 would overflow; the second reads as -16 when taken as signed.
    Bytes file = atom(12, "ftyp", {0, 0, 0, 1});
    const Bytes large = {0, 0, 0, 1, 'm', 'd', 'a', 't'};
    file.insert(file.end(), large.begin(), large.end());
    for (auto b : be32(static_cast<std::uint32_t>(claimed >> 32))) file.push_back(b);
    for (auto b : be32(static_cast<std::uint32_t>(claimed))) file.push_back(b);
    file.insert(file.end(), {5, 5, 5});
    auto root = MP4Atom::openFile(write("huge.mov", file));
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->nextChild());
    EXPECT_FALSE(root->nextChild()) << std::hex << claimed;
    EXPECT_FALSE(root->nextChild()) << std::hex << claimed;
  }
  // A read asks for what an atom claims, not what the file holds: it gets the file's bytes.
  const std::string path = write("small.mov", atom(12, "ftyp", {0, 0, 0, 1}));
  auto root = MP4Atom::openFile(path);
  ASSERT_TRUE(root);
  // The root has no header, so its offset 0 is the file's first byte. The request must be cut to
  // the file before a buffer is sized, as 2^60 bytes cannot be allocated.
  EXPECT_EQ(root->readAt(0, std::size_t{1} << 60).size(), 12u);
  EXPECT_EQ(root->readAt(8, std::size_t{1} << 60), (Bytes{0, 0, 0, 1}));
  EXPECT_TRUE(root->readAt(13, 4).empty());
  // Building the atom directly skips the walk's bounds check, so its length of 2^50 reaches readAt
  // unchanged.
  auto claimed = MP4Atom::atomAt(8, std::int64_t{1} << 50, MP4Atom::fourCC("mdat"),
                                 std::shared_ptr<std::FILE>(std::fopen(path.c_str(), "rb"), [](std::FILE* f) {
                                   // A shared_ptr runs its custom deleter even when it was given a
                                   // null pointer, and fclose must not get one if fopen failed.
                                   if (f) std::fclose(f);
                                 }));
  EXPECT_EQ(claimed->readAt(0, static_cast<std::size_t>(claimed->length())), (Bytes{0, 0, 0, 1}));
}

TEST(NalUnitReader, DropsEmulationPreventionAndDecodesExpGolomb) {
  struct Row {
    Bytes bytes;
    Bytes expected;
  } rows[] = {
      {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
      {{0x00, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03}},
      {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& r : rows) {
    NALUnit nal(r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()));
    Bytes got;
    // Only as many bytes are fetched as the row expects, so the final 03 of the third row is never
    // reached.
    for (std::size_t i = 0; i < r.expected.size(); ++i) got.push_back(nal.fetchByte());
    EXPECT_EQ(got, r.expected);
  }
  // 1 010 011 00100 00101 | 0001000: ue 0, 1, 2, 3, 4, 7 ; se of ue 1, 2 -> 1, -1
  const Bytes codes = {0b10100110, 0b01000010, 0b10001000, 0b01001100};
  NALUnit nal(codes.data(), 4);
  // A code is n zeros, a 1 and n more bits, worth 2^n - 1 plus those bits: 00101 is 3 + 1 = 4 and
  // 0001000 is 7 + 0 = 7. Some of the codes cross a byte boundary.
  for (std::uint32_t want : {0u, 1u, 2u, 3u, 4u, 7u}) EXPECT_EQ(nal.readUE(), want);
  EXPECT_EQ(nal.readSE(), 1);
  EXPECT_EQ(nal.readSE(), -1);
  // Running out while counting zeros gives 0.
  const Bytes zeros = {0x00};
  NALUnit empty(zeros.data(), 1);
  EXPECT_EQ(empty.readUE(), 0u);

  const Bytes two = {0xF0, 0x80};
  NALUnit s(two.data(), 2);
  EXPECT_EQ(s.readBits(3), 0b111u);
  // Skipping to the exact byte end must leave the reader on the top bit of 0x80, which is the 1
  // read next.
  s.skip(5);  // exactly the bits left of the first byte
  EXPECT_EQ(s.readBit(), 1u);
  NALUnit s2(two.data(), 2);
  // Nine bits cross into the second byte and pass its leading 1, leaving seven zeros.
  s2.skip(9);
  EXPECT_EQ(s2.readBits(7), 0u);
}

TEST(AvcConfigReader, TakesTheFirstSpsAndPps) {
  // The low two bits of 0xFF plus one give the length size 4, and the low five of 0xE2 give two
  // SPS. The PPS is found only by stepping over the second SPS, whose length is 1.
  const Bytes twoSps = {1, 0x64, 0, 0x1F, 0xFF, 0xE2, 0, 2, 0x67, 0xAA, 0, 1, 0x67, 1, 0, 2, 0x68, 0xBB};
  AVCConfigReader r(twoSps.data(), static_cast<std::uint32_t>(twoSps.size()));
  EXPECT_EQ(r.lengthSize(), 4);
  ASSERT_EQ(r.sps().count(), 2u);
  EXPECT_EQ(r.sps().start()[1], 0xAA);
  ASSERT_EQ(r.pps().count(), 2u);
  EXPECT_EQ(r.pps().start()[1], 0xBB);
  const Bytes noPps = {1, 0x64, 0, 0x1F, 0xFC, 0xE1, 0, 2, 0x67, 0xAA, 0, 0, 0, 0};
  AVCConfigReader r2(noPps.data(), static_cast<std::uint32_t>(noPps.size()));
  EXPECT_EQ(r2.lengthSize(), 1);
  EXPECT_EQ(r2.sps().count(), 2u);
  EXPECT_EQ(r2.pps().count(), 0u);
  // The SPS claims 40 bytes but one is there, so none is taken.
  const Bytes truncated = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 40, 0x67};
  AVCConfigReader r3(truncated.data(), static_cast<std::uint32_t>(truncated.size()));
  EXPECT_EQ(r3.sps().count(), 0u);
  // Seven bytes include the 0xFF that would give 4, yet the length size stays 0: input this short
  // is not read at all.
  AVCConfigReader r4(truncated.data(), 7);
  EXPECT_EQ(r4.lengthSize(), 0);
}

TEST_F(ReaderFiles, ReadsSpsFieldsOfRealEncoderOutput) {
  // Each size is a multiple of 16, so the pictures fill whole macroblocks and need no cropping.
  // The interlaced row's height is also a multiple of 32, the unit that field coding counts in.
  struct Row {
    const char* name;
    const char* size;
    const char* extra;
    int profile, width, height;
    bool frameOnly, parses;
  } rows[] = {
      {"high.mp4", "320x240", "", 100, 320, 240, true, true},
      {"main.mp4", "176x144", "-profile:v main", 77, 176, 144, true, true},
      {"baseline.mp4", "160x96", "-profile:v baseline", 66, 160, 96, true, true},
      {"field.mp4", "320x256", "-x264-params interlaced=1", 100, 320, 256, false, true},
      {"huge.mp4", "2048x1152", "-preset ultrafast", 100, 0, 0, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes avcC = avcCOf(r.name, r.size, r.extra);
    ASSERT_FALSE(avcC.empty());
    AVCConfigReader config(avcC.data(), static_cast<std::uint32_t>(avcC.size()));
    ASSERT_GT(config.sps().count(), 0u);
    ASSERT_GT(config.pps().count(), 0u);
    EXPECT_EQ(config.pps().type(), 8);
    SPSReader sps;
    ASSERT_EQ(sps.parse(config.sps()), r.parses);
    // A refused SPS has no fields to compare, so the remaining values in the huge.mp4 row are
    // never looked at.
    if (!r.parses) continue;
    EXPECT_EQ(sps.profile(), r.profile);
    EXPECT_EQ(sps.width(), r.width);
    EXPECT_EQ(sps.height(), r.height);
    EXPECT_EQ(sps.frameOnly(), r.frameOnly);
    EXPECT_EQ(sps.count(), config.sps().count());
  }
  SPSReader notSps;
  // The low five bits of 0x68 are type 8, a PPS, so parse must refuse it by type; the empty unit
  // below has no type byte to read.
  const Bytes pps = {0x68, 0xEE};
  EXPECT_FALSE(notSps.parse(NALUnit(pps.data(), 2)));
  EXPECT_FALSE(notSps.parse(NALUnit()));

  // A damaged SPS whose scaling-list delta is the largest a 32-bit code holds is read without
  // overflowing (the sanitizer build stops on one) and gives sane sizes when it parses.
  const Bytes damaged = {0x67, 100,  0x00, 0x1E, 0xAD, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                         0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // After the 1 that marks the list as present come 31 zeros, then a 1 and the bits of 2^31 - 2.
  // The unsigned value is 2^32 - 3, and the signed delta (2^32 - 2) / 2 = 2147483647, so adding
  // the starting scale of 8 in 32 bits would overflow.
  SPSReader extreme;
  // Either outcome of the parse is accepted; the width is bounded only when it succeeds.
  if (extreme.parse(NALUnit(damaged.data(), static_cast<std::uint32_t>(damaged.size())))) {
    EXPECT_LE(extreme.width(), 2000);
  }
}

}  // namespace
