// The folder window's place in the interface: made with the other windows,
// reached from the file-choosing flow when both paths are folders, opening
// its pairs in the comparison window, and its setting in the preferences.
#pragma once

struct ql_interface;

// Creates the folder window (hidden) and connects it; after the
// controllers exist, before they are woken.
void ql_folders_build(ql_interface &ui);
