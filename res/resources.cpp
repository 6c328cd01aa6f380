#include "res/resources.hpp"

#include "res/embedded.hpp"
#include "res/layout.hpp"

namespace korvanix::res {

namespace {

constexpr int PAGE_IDS[] = {PAGE_BOARD, PAGE_GAME_OVER, PAGE_HELP, PAGE_PAUSED, PAGE_TITLE};
constexpr int PAGE_COUNT = static_cast<int>(sizeof PAGE_IDS / sizeof PAGE_IDS[0]);
Blob providedPages[PAGE_COUNT];

int pageSlot(int id) {
  for (int i = 0; i < PAGE_COUNT; ++i) {
    if (PAGE_IDS[i] == id) return i;
  }
  return -1;
}

Blob embeddedPage(int id) {
  switch (id) {
#ifndef KORVANIX_LATE_PAGES
    case PAGE_BOARD:
      return {embedded::page_board, embedded::page_board_size};
    case PAGE_GAME_OVER:
      return {embedded::page_gameover, embedded::page_gameover_size};
    case PAGE_HELP:
      return {embedded::page_help, embedded::page_help_size};
    case PAGE_PAUSED:
      return {embedded::page_paused, embedded::page_paused_size};
#endif
    case PAGE_TITLE:
      return {embedded::page_title, embedded::page_title_size};
    default:
      return {};
  }
}

}  // namespace

Blob pageBitmap(int id) {
  const int slot = pageSlot(id);
  if (slot >= 0 && !providedPages[slot].empty()) return providedPages[slot];
  return embeddedPage(id);
}

bool providePage(int id, Blob bitmap) {
  const int slot = pageSlot(id);
  if (slot < 0) return false;
  providedPages[slot] = bitmap;
  return true;
}

bool latePagesIn() {
  for (const int id : PAGE_IDS) {
    if (pageBitmap(id).empty()) return false;
  }
  return true;
}

Blob iconGroup(int id) {
  if (id == ICON_APP) return {embedded::icon_app, embedded::icon_app_size};
  return {};
}

const char* stringResource(int id) {
  switch (id) {
    case STRING_CLASS_NAME:
      return "Korvanix";
    case STRING_WINDOW_TITLE:
      return "Korvanix - Quelldeck";
    default:
      return nullptr;
  }
}

}  // namespace korvanix::res
