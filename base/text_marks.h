#pragma once
// The marks xgettext looks for (-k_ -kN_) in code below the window: _ turns
// a text into the listener's language at once, N_ only marks one that is
// turned later (through translated). The window's code has wx's own _.

#include "base/translation.h"

#define _(text) translated(text)
#define N_(text) text
