#pragma once
// Appends raw bytes (an encoded H.264 stream) to a file in the documents directory. Every
// write goes to the end of the file, wherever the handle's position was moved.
//
// Threads: one queue at a time (the recorder's movie-writing or processing queue).
#include <cstdint>
#include <string>
#include <vector>

class KWLFileWriter {
 public:
  KWLFileWriter() = default;
  ~KWLFileWriter();
  KWLFileWriter(const KWLFileWriter&) = delete;
  KWLFileWriter& operator=(const KWLFileWriter&) = delete;

  // createFile: path = documents directory + name. An existing file there is removed; when
  // that fails nothing more is done (no handle). An empty file is made ("file is not
  // writable" on standard output when that fails) and opened for updating.
  void createFile(const std::string& fileName);
  // writeFile:size: and writeDataToFile: append at the end; nothing without a handle or
  // for a negative size.
  void writeFile(const std::uint8_t* bytes, std::int32_t size);
  void writeDataToFile(const std::vector<std::uint8_t>& data);
  void closeFile();

  const std::string& filePath() const { return _filePath; }
  // The open handle (a descriptor), or -1.
  int fileHandle() const { return _fileHandle; }

 private:
  std::string _filePath;
  int _fileHandle = -1;
};
