#pragma once
// The most one value (a string, a blob, a whole row) read or written
// through SQLite in this process may hold. Any database a program opens may
// come from outside (a tile set, a GeoPackage, a file GDAL reaches through a
// name no look follows), and SQLite loads a value whole: a row of hundreds
// of megabytes would be held in memory, several times over by its readers.
// Past the limit SQLite refuses the value (SQLITE_TOOBIG) before it reads
// it, so such a file costs no memory, whoever opens it.
//
// Every connection the process opens gets the limit (SQLITE_LIMIT_LENGTH)
// as it opens, whoever opens it: the program, GDAL, PROJ, SpatiaLite or
// Qt's SQLite driver, which all call the one shared SQLite library. The
// core defines SQLite's open functions itself, and the programs export
// them, so that every library's call comes to them first; each calls the
// library's own and limits the new connection. (An automatic extension
// would not do: GDAL clears SQLite's list of them whenever it closes one
// of its SQLite data sources.)

// 256 MiB: four times the largest tile this program makes (a 4096 x 4096
// RGBA tile is 64 MiB unencoded), sixteen times the bound of a tile-set
// description, and far above the largest features real vector data holds
// (a country's boundary at full resolution is tens of megabytes). GDAL
// holds a value it reads about four times over: at the limit, about a
// gigabyte, where SQLite's own ceiling (a billion bytes) let a file make a
// reader hold four.
inline constexpr int kSqliteValueByteLimit = 256 * 1024 * 1024;

// Takes the limit the environment asks as the limit of every connection
// opened from now on (until then, kSqliteValueByteLimit):
// kSqliteValueByteLimit, or a smaller positive number of bytes given by
// VELMORA_SQLITE_VALUE_LIMIT (tests lower it so that their files stay small;
// it never raises the limit). Every program calls it at start, before
// anything opens a database.
void limitSqliteValueLength();
