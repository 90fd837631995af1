#pragma once
// A GL program from a vertex and a fragment program text: attributes are bound to the
// indices given with addAttribute before link(); logs are kept when compiling or linking
// fails. Only on a thread where a context of its share group is current.
#include <string>
#include <vector>

namespace media {

class GLProgram {
 public:
  GLProgram(const std::string& vertexShader, const std::string& fragmentShader);
  ~GLProgram();
  GLProgram(const GLProgram&) = delete;
  GLProgram& operator=(const GLProgram&) = delete;

  // Binds `name` to the next attribute index (0, 1, ...) before linking.
  void addAttribute(const std::string& name);
  // Binds `name` to `index` before linking.
  void bindAttribute(const std::string& name, unsigned index);
  int attributeIndex(const std::string& name) const;
  int uniformIndex(const std::string& name) const;
  bool link();
  void use();

  bool isInitialized() const { return initialized_; }
  unsigned name() const { return program_; }
  const std::string& vertexShaderLog() const { return vertexLog_; }
  const std::string& fragmentShaderLog() const { return fragmentLog_; }
  const std::string& programLog() const { return programLog_; }

 private:
  unsigned program_ = 0;
  unsigned vertexShader_ = 0;
  unsigned fragmentShader_ = 0;
  bool initialized_ = false;
  std::vector<std::string> attributes_;
  std::string vertexLog_, fragmentLog_, programLog_;
};

}  // namespace media
