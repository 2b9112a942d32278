#pragma once
// The folder of the running program, found once, first thing at its start,
// from the system's own record of the program file (/proc/self/exe on
// Linux), never from the working folder: an absolute, canonical path that
// existed then; what lies beside the program is found there, whatever
// becomes of the folder later. When the program file is gone (its folder was removed or renamed
// since the start) or cannot be named, the path is empty and the problem
// names what is missing: a program that cannot tell where it lies changes
// nothing.

#include <QString>

struct ProgramFolder {
    QString path;     // absolute and canonical; empty when not found
    QString file;     // the program file in it
    QString problem;  // what is missing, naming it; empty when found
};

// The folder as the first call found it: each program calls this first
// thing at its start. That first call needs the application object where
// there is no /proc.
const ProgramFolder& programFolder();
