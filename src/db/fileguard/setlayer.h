#pragma once
// SQLite's file layer for every connection of the program: the engine's own
// ("unix") for a set on this computer's own disk, whose kernel's locks
// already keep its programs apart; for a set on a network or user-space
// file system (named this computer's own, which may pass every program's
// locks on as its own process's), the engine's own with each lock SQLite
// takes taken again, at the same bytes, on this computer's own lock file of
// the set (locallock.h): the set file's (one writer; the last connection's
// close, which alone ends the log), the log index's (the writer's, the
// checkpointer's, the readers' marks a checkpoint must respect) and the
// index's first opener's, who makes it anew. The index's memory (FILE-shm)
// is mapped by this layer for such a set, so that the first opener is this
// computer's first and no other's; its locks on the index file are taken as
// the engine takes them, for another computer to see where the folder shows
// them. So every rule SQLite keeps between programs holds between this
// computer's programs on any folder a set may lie in.
#include <QString>

namespace db {

// Makes the layer SQLite's default, once: every connection the process
// opens, through the driver or SQLite itself, goes through it.
void use_set_layer();
// Why the layer refused the last open on this thread (this computer's lock
// file of the set could not be used), in the user's words; empty when it
// did not. Taken once.
QString set_layer_refusal();

} // namespace db
