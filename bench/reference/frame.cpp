// The reference for the start-up benchmark: a small ncursesw program that
// draws a given frame (the game's first one) and waits for a key. The frame
// file holds int32 values: width, height, then for each cell its character,
// foreground and background (-1 the terminal's own, else 0..255).
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 2;
  int32_t size[2];
  if (std::fread(size, sizeof size, 1, f) != 1) return 2;
  std::vector<int32_t> cells(size_t(size[0]) * size_t(size[1]) * 3);
  if (std::fread(cells.data(), sizeof(int32_t), cells.size(), f) != cells.size()) return 2;
  std::fclose(f);

  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  curs_set(0);
  start_color();
  use_default_colors();
  std::map<std::pair<int, int>, short> pairs;
  for (int y = 0; y < size[1] && y < LINES; ++y)
    for (int x = 0; x < size[0] && x < COLS; ++x) {
      const int32_t* c = &cells[(size_t(y) * size_t(size[0]) + size_t(x)) * 3];
      auto [it, added] = pairs.emplace(std::make_pair(c[1], c[2]), short(pairs.size() + 1));
      if (added) init_pair(it->second, short(c[1]), short(c[2]));
      const wchar_t ch[2] = {wchar_t(c[0]), 0};
      cchar_t cc;
      setcchar(&cc, ch, A_NORMAL, it->second, nullptr);
      mvadd_wch(y, x, &cc);
    }
  refresh();
  getch();
  endwin();
  return 0;
}
