// Freeing a singly linked chain of items owned through their Next pointers.
#pragma once

#include <memory>

// Frees the chain that starts at head, one item at a time: the tail is
// detached before each step, so a long chain never recurses in destructors.
template <class T>
void FreeChain(std::unique_ptr<T>& head) {
  std::unique_ptr<T> p = std::move(head);
  while (p) p = std::move(p->Next);
}
