/*
 * Compiles a vertex and a fragment text, attaches whatever compiled to one GL program and links it
 * on request. Attribute names have to be bound before link(), because GL applies bindings at link
 * time. A failed step leaves a zero handle or a log behind instead of throwing, and the later
 * methods test those handles.
 */
#include "platform/media/gl/GLProgram.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace media {

namespace {

// Returns 0 on failure with the compiler's message in `log`; on success `log` is left untouched
// and the caller owns the shader.
GLuint compile(GLenum type, const std::string& source, std::string& log) {
  GLuint shader = glCreateShader(type);
  if (!shader) return 0;
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    log.assign(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GLProgram::GLProgram(const std::string& vertexShader, const std::string& fragmentShader) {
  program_ = glCreateProgram();
  vertexShader_ = compile(GL_VERTEX_SHADER, vertexShader, vertexLog_);
  fragmentShader_ = compile(GL_FRAGMENT_SHADER, fragmentShader, fragmentLog_);
  if (program_ && vertexShader_) glAttachShader(program_, vertexShader_);
  if (program_ && fragmentShader_) glAttachShader(program_, fragmentShader_);
}

GLProgram::~GLProgram() {
  if (vertexShader_) glDeleteShader(vertexShader_);
  if (fragmentShader_) glDeleteShader(fragmentShader_);
  if (program_) glDeleteProgram(program_);
}

// The index is the name's position in attributes_: adding "position" and then
// "inputTextureCoordinate" gives 0 and 1. Adding a name again keeps its first index.
void GLProgram::addAttribute(const std::string& name) {
  if (std::find(attributes_.begin(), attributes_.end(), name) != attributes_.end()) return;
  attributes_.push_back(name);
  if (program_) glBindAttribLocation(program_, static_cast<GLuint>(attributes_.size() - 1), name.c_str());
}

void GLProgram::bindAttribute(const std::string& name, unsigned index) {
  if (program_) glBindAttribLocation(program_, index, name.c_str());
}

int GLProgram::attributeIndex(const std::string& name) const {
  return program_ ? glGetAttribLocation(program_, name.c_str()) : -1;
}

int GLProgram::uniformIndex(const std::string& name) const {
  return program_ ? glGetUniformLocation(program_, name.c_str()) : -1;
}

bool GLProgram::link() {
  if (!program_ || !vertexShader_ || !fragmentShader_) {
    if (programLog_.empty()) programLog_ = "a program text did not compile";
    return false;
  }
  glLinkProgram(program_);
  GLint ok = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
    programLog_.assign(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program_, length, nullptr, programLog_.data());
    return false;
  }
  // A linked program no longer needs its shader objects. Zeroing the handles keeps the destructor
  // from deleting them twice, and makes a second link() return false, so callers test
  // isInitialized() first.
  glDeleteShader(vertexShader_);
  glDeleteShader(fragmentShader_);
  vertexShader_ = fragmentShader_ = 0;
  initialized_ = true;
  return true;
}

void GLProgram::use() {
  if (program_) glUseProgram(program_);
}

}  // namespace media
