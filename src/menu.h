// The mode menu: a thread that reads one choice per line from standard input and
// publishes it in the shared mode word.
#pragma once

#include <pthread.h>

#include <atomic>

// Current mode, 0..4. Written only under menuLock (by the menu thread for every
// accepted choice, by the main loop when it turns a 3 back into the previous mode);
// read without the lock, each read a fresh load.
extern std::atomic<int> menuSelect;
extern pthread_mutex_t menuLock;

// The menu text, written before every read.
extern const char kMenuText[];

// Blocks until a valid choice (0..4) has been read from standard input. The end of
// the input, or a read error, counts as 4 (quit).
int chooseMenu();

// Start routine of the menu thread: publishes choices until it has written 4.
void* threadChooseMenu(void* arg);
