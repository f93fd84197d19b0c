// The SVG texts of client/res/icons/, built into the program: the build
// generates their table from the files (client/res/embed_icons.cmake).
#pragma once

#include <cstddef>

struct EmbeddedImage {
  const char *name;  // the file name without ".svg"
  const unsigned char *data;
  size_t size;  // bytes of SVG text; a zero byte follows them
};

extern const EmbeddedImage kEmbeddedImages[];
extern const size_t kEmbeddedImageCount;
