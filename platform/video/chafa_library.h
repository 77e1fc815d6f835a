// libchafa, found at run time: the pictures of the graphics mode are the
// only thing that needs it (with GLib beneath it), so a text-mode program
// never maps either.
#pragma once

#include <chafa.h>
#include <dlfcn.h>

#include <memory>
#include <string>

#include "platform/dynamic_library.h"

namespace platform {

struct ChafaLibrary {
  // Once opened the library stays: chafa and GLib keep tables of their own
  // for the rest of the process (its terminal database among them).
  DynamicLibrary library{"libchafa.so.0", RTLD_LOCAL | RTLD_NODELETE};
  decltype(&chafa_canvas_config_new) canvasConfigNew = nullptr;
  decltype(&chafa_canvas_config_unref) canvasConfigUnref = nullptr;
  decltype(&chafa_canvas_config_set_geometry) setGeometry = nullptr;
  decltype(&chafa_canvas_config_set_cell_geometry) setCellGeometry = nullptr;
  decltype(&chafa_canvas_config_set_pixel_mode) setPixelMode = nullptr;
  decltype(&chafa_canvas_config_set_canvas_mode) setCanvasMode = nullptr;
  decltype(&chafa_canvas_config_set_symbol_map) setSymbolMap = nullptr;
  decltype(&chafa_canvas_config_set_work_factor) setWorkFactor = nullptr;
  decltype(&chafa_canvas_config_set_dither_mode) setDitherMode = nullptr;
  decltype(&chafa_symbol_map_new) symbolMapNew = nullptr;
  decltype(&chafa_symbol_map_unref) symbolMapUnref = nullptr;
  decltype(&chafa_symbol_map_add_by_tags) symbolMapAddByTags = nullptr;
  decltype(&chafa_canvas_new) canvasNew = nullptr;
  decltype(&chafa_canvas_unref) canvasUnref = nullptr;
  decltype(&chafa_canvas_draw_all_pixels) drawAllPixels = nullptr;
  decltype(&chafa_canvas_print) canvasPrint = nullptr;
  decltype(&chafa_canvas_get_char_at) canvasGetCharAt = nullptr;
  decltype(&chafa_term_db_get_default) termDbGetDefault = nullptr;
  decltype(&chafa_term_db_get_fallback_info) termDbGetFallbackInfo = nullptr;
  decltype(&chafa_term_db_detect) termDbDetect = nullptr;
  decltype(&chafa_term_info_have_seq) termInfoHaveSeq = nullptr;
  decltype(&chafa_term_info_unref) termInfoUnref = nullptr;
  gchar* (*stringFree)(GString*, gboolean) = nullptr;  // a macro in some GLibs

  // A new map of the block symbols (space, the full, half, quarter and
  // eighth blocks), which every font with the box-drawing characters has.
  ChafaSymbolMap* BlockSymbols() const {
    ChafaSymbolMap* map = symbolMapNew();
    symbolMapAddByTags(
        map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                          CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_HALF |
                                          CHAFA_SYMBOL_TAG_QUAD));
    return map;
  }

  // Null when the library or one of its calls is not there; why says which.
  static std::shared_ptr<const ChafaLibrary> Load(std::string* why = nullptr);
};

}  // namespace platform
