#!/usr/bin/env python3
"""cmake/unity_clashes.py: sources that define the same file-local name land in different batches;
names that cannot clash (inside a function or class, declared elsewhere) do not split a batch."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.environ.get("KWL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                      "cmake", "unity_clashes.py")

# (file, its text, the file of the same target it must not share a batch with, or None)
SOURCES = [
    ("A.cpp", "namespace ui {\nnamespace {\nconstexpr double kGap = 8;\nint helper(int x) { return x; }\n}\n}\n", None),
    ("B.cpp", "namespace ui {\nnamespace {\nconstexpr double kGap = 9;\n}  // namespace\n}\n", "A.cpp"),  # same constant
    ("C.cpp", "static std::string helper(const std::string& s) {\n  return s;\n}\n", "A.cpp"),   # static function
    ("D.cpp", "namespace net {\nconstexpr const char* kComponent = \"net\";\n}\n", None),
    ("E.cpp", "namespace net {\nconst char* const kComponent = \"other\";\n}\n", "D.cpp"),        # namespace constant
    ("F.cpp", "#define KWL_CHECK(x) (x)\n", None),
    ("G.cpp", "#define KWL_CHECK(x) ((x) != 0)\n", "F.cpp"),                                      # macro
    ("H.cpp", "namespace {\nstruct Fixture {\n  int kGap = 1;\n};\n}\n", None),
    ("I.cpp", "namespace {\nstruct Fixture : Base {\n};\n}\n", "H.cpp"),                           # type
    ("L.cpp", "using Self = KWLNetworkingManagerPhoto;\n", None),
    ("M.cpp", "namespace net {\nusing Self = KWLNetworkingManagerVIP;\n}\n", "L.cpp"),               # alias
    # Names that cannot clash: a local, a member, an external function, a comment and a string.
    ("J.cpp", "void run() {\n  constexpr int kGap = 3;\n  helper(kGap);\n}\nstruct Panel {\n  static int helper(int);\n};\n"
              "int exported(int x) { return x; }\n// static int helper(int)\nconst char* s = \"#define KWL_CHECK\";\n", None),
    ("K.cpp", "int exported2(int x) { return x; }\n", None),
    # A using-directive comes last in its batch: nothing after it shares the batch.
    ("O.cpp", "using namespace recorder_internals;\nusing namespace std::chrono_literals;\n", None),
    ("P.cpp", "int exported3(int x) { return x; }\n", "O.cpp"),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        listing = os.path.join(root, "sources.txt")
        with open(listing, "w", encoding="utf-8") as out:
            for name, text, _ in SOURCES:
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write(text)
                out.write(f"tgt\t{os.path.join(root, name)}\n")
            # Another target's sources are batched on their own: the same names do not matter there.
            for name in ("A.cpp", "B.cpp"):
                out.write(f"other\t{os.path.join(root, name)}\n")
        result = subprocess.run([sys.executable, SCRIPT, listing, "20"], capture_output=True, text=True, check=True)
        batches = {}
        for line in result.stdout.splitlines():
            target, path, batch = line.split("|")
            batches[(target, os.path.basename(path))] = int(batch)
        for name, _, apart in SOURCES:
            if ("tgt", name) not in batches:
                failures.append(f"{name}: no batch")
        for name, _, apart in SOURCES:
            if apart and batches.get(("tgt", name)) == batches.get(("tgt", apart)):
                failures.append(f"{name} shares batch {batches[('tgt', name)]} with {apart}")
        for name in ("J.cpp", "K.cpp", "D.cpp", "F.cpp", "H.cpp", "L.cpp", "O.cpp"):
            if batches.get(("tgt", name)) != batches.get(("tgt", "A.cpp")):
                failures.append(f"{name} split from A.cpp without a clash")
        if batches.get(("other", "A.cpp")) != 0 or batches.get(("other", "B.cpp")) != 1:
            failures.append(f"the other target's batches: {batches.get(('other', 'A.cpp'))}, {batches.get(('other', 'B.cpp'))}")
        # The batch size holds: 11 clash-free sources in batches of 4 make three batches.
        with open(listing, "w", encoding="utf-8") as out:
            for i in range(11):
                path = os.path.join(root, f"N{i}.cpp")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(f"int f{i}() {{ return {i}; }}\n")
                out.write(f"tgt\t{path}\n")
        result = subprocess.run([sys.executable, SCRIPT, listing, "4"], capture_output=True, text=True, check=True)
        sizes = {}
        for line in result.stdout.splitlines():
            batch = int(line.split("|")[2])
            sizes[batch] = sizes.get(batch, 0) + 1
        if sorted(sizes.values()) != [3, 4, 4]:
            failures.append(f"batch sizes {sizes}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"unity_clashes: {len(SOURCES)} sources batched as expected")


if __name__ == "__main__":
    main()
