// Collection growth and ownership.
#include "tui/objects.h"

// Keeps raw owned pointers in a vector whose growth is governed by limit_ and delta_, not by the
// vector itself.
TCollection::TCollection(int16_t aLimit, int16_t aDelta)
    : limit_(aLimit < 0 ? 0 : aLimit), delta_(aDelta < 0 ? 0 : aDelta) {
  items_.reserve(limit_);
}

TCollection::~TCollection() { FreeAll(); }

TObject* TCollection::At(int16_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[index];
}

bool TCollection::Insert(TObject* item) {
  if (Count() >= limit_) {
    // Tested before adding, so limit_ never overflows int16_t; on refusal the caller still owns
    // item. With limit 5 and delta 3, the sixth insert raises limit_ to 8.
    if (delta_ == 0 || limit_ > INT16_MAX - delta_) return false;
    limit_ = int16_t(limit_ + delta_);
    items_.reserve(limit_);
  }
  items_.push_back(item);
  return true;
}

// action must not insert or clear here, which would invalidate the loop's iterators.
void TCollection::ForEach(const std::function<void(TObject*)>& action) const {
  for (TObject* item : items_) action(item);
}

TObject* TCollection::FirstThat(const std::function<bool(TObject*)>& test) const {
  for (TObject* item : items_)
    if (test(item)) return item;
  return nullptr;
}

void TCollection::DeleteAll() { items_.clear(); }

void TCollection::FreeAll() {
  // The room already allocated stays.
  for (TObject* item : items_) delete item;
  // Drops the dangling pointers, so a later FreeAll or the destructor cannot delete them twice.
  items_.clear();
}
