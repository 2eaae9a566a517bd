// Loader: asynchronous loads queued by position, polled within a per-frame budget.
#pragma once

enum LoaderPos { kLoadFront = 0, kLoadQueued = 1, kLoadStacked = 2, kLoadBack = 3 };
