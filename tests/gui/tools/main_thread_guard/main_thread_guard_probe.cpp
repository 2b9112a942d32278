// main_thread_guard_probe FOLDER: the guard's own check. Opens and reads
// files of FOLDER on its main thread and on another, by libc, by GDAL and
// by SQLite, in a driver's scope and in the spared FOLDER/own; the check
// compares the guard's report with the calls the main thread made.
//   main thread: open FOLDER//main-open.txt; fopen and fgets
//   main-stream.txt; pread of handed.txt, fread of handed-stream.txt, write
//   of handed-write.txt, fwrite of handed-write-stream.txt and a query of
//   worker.db (all opened by the other thread); GDALOpen own/../main.tif; openat of at.txt
//   relative to FOLDER's descriptor; an unnamed file made in FOLDER
//   (O_TMPFILE); an openat of FOLDER itself; opens of own/spared.txt, of
//   .hidden.txt, of driver.txt in a driver's scope and of /dev/null.
//   other thread: open worker.txt, GDALOpen worker.tif, open handed.txt,
//   fopen handed-stream.txt, open handed-write.txt and fopen
//   handed-write-stream.txt for writing, sqlite3_open worker.db.

#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gdal.h>
#include <sqlite3.h>

#include "driver_scope.h"

namespace {

void openAndRead(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    char byte = 0;
    if (fd >= 0 && read(fd, &byte, 1) >= 0) close(fd);
}

struct Handed {
    int fd = -1;
    FILE* stream = nullptr;
    int writeFd = -1;
    FILE* writeStream = nullptr;
    sqlite3* database = nullptr;
};

Handed onWorker(const std::string& folder)
{
    Handed handed;
    std::thread worker([&] {
        openAndRead(folder + "/worker.txt");
        if (GDALDatasetH dataset = GDALOpen((folder + "/worker.tif").c_str(), GA_ReadOnly)) GDALClose(dataset);
        handed.fd = open((folder + "/handed.txt").c_str(), O_RDONLY);
        handed.stream = fopen((folder + "/handed-stream.txt").c_str(), "r");
        handed.writeFd = open((folder + "/handed-write.txt").c_str(), O_WRONLY | O_APPEND);
        handed.writeStream = fopen((folder + "/handed-write-stream.txt").c_str(), "a");
        sqlite3_open_v2((folder + "/worker.db").c_str(), &handed.database, SQLITE_OPEN_READONLY, nullptr);
    });
    worker.join();
    return handed;
}

void onMain(const std::string& folder, const Handed& handed)
{
    openAndRead(folder + "//main-open.txt");
    if (FILE* stream = fopen((folder + "/main-stream.txt").c_str(), "r")) {
        char line[16];
        if (fgets(line, sizeof line, stream)) fclose(stream);
    }
    char byte = 0;
    if (pread(handed.fd, &byte, 1, 0) < 0) std::perror("pread");
    // As GDAL reads a file a worker opened: the stream's open was not seen.
    if (handed.stream && fread(&byte, 1, 1, handed.stream) != 1) std::perror("fread");
    // As a store a worker opened is written on the main thread.
    if (write(handed.writeFd, "x", 1) != 1) std::perror("write");
    if (handed.writeStream && fwrite("x", 1, 1, handed.writeStream) != 1) std::perror("fwrite");
    if (GDALDatasetH dataset = GDALOpen((folder + "/own/../main.tif").c_str(), GA_ReadOnly)) GDALClose(dataset);
    sqlite3_exec(handed.database, "SELECT count(*) FROM t", nullptr, nullptr, nullptr);
    const int self = openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY);
    const int beside = openat(self, "at.txt", O_RDONLY);
    if (beside >= 0) close(beside);
    const int unnamed = open(folder.c_str(), O_WRONLY | O_TMPFILE, 0600);
    if (unnamed >= 0) close(unnamed);
    if (self >= 0) close(self);
    openAndRead(folder + "/own/spared.txt");
    openAndRead(folder + "/.hidden.txt");
    {
        DriverFileScope driver;
        openAndRead(folder + "/driver.txt");
    }
    openAndRead("/dev/null");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    GDALAllRegister();
    const std::string folder = argv[1];
    const Handed handed = onWorker(folder);
    onMain(folder, handed);
    sqlite3_close(handed.database);
    if (handed.stream) fclose(handed.stream);
    if (handed.writeStream) fclose(handed.writeStream);
    close(handed.writeFd);
    close(handed.fd);
    return 0;
}
