/*
 * Fills a table of function pointers from the shared library at run time and hands it out only
 * when the whole set was found, so the renderers call through it without testing single pointers.
 * Otherwise the caller gets null, with the reason in why.
 */
#include "platform/video/chafa_library.h"

namespace platform {

std::shared_ptr<const ChafaLibrary> ChafaLibrary::Load(std::string* why) {
  // Filled through a non-const pointer here, then returned as a pointer to const, so the holders
  // that share the table can't change it.
  auto lib = std::make_shared<ChafaLibrary>();
  // GLib's calls are found through chafa's own dependencies.
  const auto find = [&lib](auto& fn, const char* name) { lib->library.Find(fn, name); };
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
  find(lib->canvasGetCharAt, "chafa_canvas_get_char_at");
  find(lib->termDbGetDefault, "chafa_term_db_get_default");
  find(lib->termDbGetFallbackInfo, "chafa_term_db_get_fallback_info");
  find(lib->termDbDetect, "chafa_term_db_detect");
  find(lib->termInfoHaveSeq, "chafa_term_info_have_seq");
  find(lib->termInfoUnref, "chafa_term_info_unref");
  // Looked up by its exported name as a string, which a macro of the same name in GLib's headers
  // does not touch.
  find(lib->stringFree, "g_string_free");
  if (!lib->library.Complete(why)) return nullptr;
  return lib;
}

}  // namespace platform
