#include "platform/video/chafa_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace platform {

namespace {
constexpr const char* kLibrary = "libchafa.so.0";
}  // namespace

std::shared_ptr<const ChafaLibrary> ChafaLibrary::Load(std::string* why) {
  auto lib = std::make_shared<ChafaLibrary>();
  // Once opened the library stays: chafa and GLib keep tables of their own
  // for the rest of the process (its terminal database among them).
  lib->handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (lib->handle == nullptr) {
    if (why != nullptr) {
      const char* e = ::dlerror();
      *why = e != nullptr ? e : std::string(kLibrary) + " could not be loaded";
    }
    return nullptr;
  }
  std::string missing;
  // GLib's calls are found through chafa's own dependencies.
  const auto find = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib->handle, name));
    if (fn == nullptr && missing.empty()) missing = name;
  };
  find(lib->canvasConfigNew, "chafa_canvas_config_new");
  find(lib->canvasConfigUnref, "chafa_canvas_config_unref");
  find(lib->setGeometry, "chafa_canvas_config_set_geometry");
  find(lib->setCellGeometry, "chafa_canvas_config_set_cell_geometry");
  find(lib->setPixelMode, "chafa_canvas_config_set_pixel_mode");
  find(lib->setCanvasMode, "chafa_canvas_config_set_canvas_mode");
  find(lib->setSymbolMap, "chafa_canvas_config_set_symbol_map");
  find(lib->setWorkFactor, "chafa_canvas_config_set_work_factor");
  find(lib->setDitherMode, "chafa_canvas_config_set_dither_mode");
  find(lib->symbolMapNew, "chafa_symbol_map_new");
  find(lib->symbolMapUnref, "chafa_symbol_map_unref");
  find(lib->symbolMapAddByTags, "chafa_symbol_map_add_by_tags");
  find(lib->canvasNew, "chafa_canvas_new");
  find(lib->canvasUnref, "chafa_canvas_unref");
  find(lib->drawAllPixels, "chafa_canvas_draw_all_pixels");
  find(lib->canvasPrint, "chafa_canvas_print");
  find(lib->termDbGetDefault, "chafa_term_db_get_default");
  find(lib->termDbGetFallbackInfo, "chafa_term_db_get_fallback_info");
  find(lib->termDbDetect, "chafa_term_db_detect");
  find(lib->termInfoHaveSeq, "chafa_term_info_have_seq");
  find(lib->termInfoUnref, "chafa_term_info_unref");
  find(lib->stringFree, "g_string_free");
  if (!missing.empty()) {
    if (why != nullptr) *why = std::string(kLibrary) + " has no " + missing;
    return nullptr;
  }
  return lib;
}

ChafaLibrary::~ChafaLibrary() {
  if (handle != nullptr) ::dlclose(handle);
}

}  // namespace platform
