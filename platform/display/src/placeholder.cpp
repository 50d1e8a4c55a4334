// Placeholders until the backends land; the display engineer deletes this file.
#include "display/display.h"
namespace display {
std::unique_ptr<Backend> create_backend(std::string& why_not) { why_not = "no display backend built"; return nullptr; }
bool write_png(const std::string&, const PixelBuffer&) { return false; }
}  // namespace display
