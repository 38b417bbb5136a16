// Cutting UTF-8 texts to a number of characters, never inside a character.
#pragma once

#include "platform/utf8.h"

using platform::FirstChars;
using platform::LastChars;
using platform::MiddleCut;
