#include "render/describe/input_identity.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr size_t kHashedSpan = 64 * 1024;     // bytes hashed at each end of an input file
constexpr size_t kContentChunk = 1024 * 1024;  // bytes read at a time when hashing a whole file

// SHA-256 fed piece by piece.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new())
    {
        good_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
    }
    void add(const void* bytes, size_t size)
    {
        good_ = good_ && EVP_DigestUpdate(context_.get(), bytes, size) == 1;
    }
    std::string hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!good_ || EVP_DigestFinal_ex(context_.get(), digest, &size) != 1) return "unhashed";
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < size; ++i) {
            text += kDigits[digest[i] >> 4];
            text += kDigits[digest[i] & 15];
        }
        return text;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
    bool good_ = false;
};

struct HashedFileCloser {
    void operator()(VSILFILE* file) const { VSIFCloseL(file); }
};
using HashedFile = std::unique_ptr<VSILFILE, HashedFileCloser>;

// --- the ends identity ------------------------------------------------------------------------

std::string readSpan(VSILFILE* file, vsi_l_offset offset, size_t size)
{
    std::string bytes(size, '\0');
    if (VSIFSeekL(file, offset, SEEK_SET) != 0) return {};
    bytes.resize(VSIFReadL(bytes.data(), 1, size, file));
    return bytes;
}

// A folder (a shapefile set, a tile folder) by the names and sizes it holds.
std::string folderIdentity(const std::string& path)
{
    char** names = VSIReadDir(path.c_str());
    std::vector<std::string> listing;
    for (char** name = names; name && *name; ++name) {
        VSIStatBufL facts;
        const std::string member = std::string(path) + "/" + *name;
        const long long size = VSIStatL(member.c_str(), &facts) == 0 ? static_cast<long long>(facts.st_size) : -1;
        listing.push_back(std::string(*name) + "\t" + std::to_string(size));
    }
    CSLDestroy(names);
    std::sort(listing.begin(), listing.end());
    std::string text;
    for (const std::string& entry : listing) text += entry + "\n";
    return "folder:" + sha256Hex(text);
}

// --- the content identity ---------------------------------------------------------------------

struct DatasetFile {
    std::string name;  // relative to the input, its base name left out
    std::string path;  // empty for a file read over the network
    uint64_t size = 0;
};

// The name a file of the dataset counts under: its path below the input's
// folder, with the input's own base name as "*" ("*.dbf", "*.tif.aux.xml").
std::string memberName(const std::string& member, const std::string& folder, const std::string& stem)
{
    std::string name = std::string(CPLGetFilename(member.c_str()));
    if (!folder.empty() && member.size() > folder.size() + 1 && member.compare(0, folder.size(), folder) == 0 &&
        member[folder.size()] == '/') {
        name = member.substr(folder.size() + 1);
    }
    if (!stem.empty() && name.compare(0, stem.size(), stem) == 0) name = "*" + name.substr(stem.size());
    return name;
}

// Files outside the input's folder count under their bare names, so two of
// them may share one (a VRT over "a/x.tif" and "b/x.tif"): each later one
// counts as "x.tif#2", "x.tif#3" ... in the order GDAL lists them, which
// for a VRT is the order of its sources. A name no other file takes stays
// as it was, and with it every identity kept before.
std::string distinctName(const std::map<std::string, DatasetFile>& files, const std::string& name)
{
    std::string distinct = name;
    for (int n = 2; files.count(distinct) != 0; ++n) distinct = name + "#" + std::to_string(n);
    return distinct;
}

std::vector<std::string> gdalFileList(const std::string& path, bool vector)
{
    const CPLErrorStateBackuper quiet;  // an input that no longer opens is the run's to report
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.c_str(), (vector ? GDAL_OF_VECTOR : GDAL_OF_RASTER) | GDAL_OF_READONLY));
    if (!dataset) return {};
    const CPLStringList files(dataset->GetFileList(), TRUE);
    std::vector<std::string> list;
    for (int i = 0; i < files.size(); ++i) list.emplace_back(files[i]);
    return list;
}

// Every file of the dataset, sorted by name; empty when there is none.
std::vector<DatasetFile> datasetFiles(const std::string& path, bool vector)
{
    VSIStatBufL facts;
    if (VSIStatL(path.c_str(), &facts) != 0) return {};
    const bool folderInput = VSI_ISDIR(facts.st_mode);
    std::vector<std::string> members = gdalFileList(path, vector);
    if (!folderInput && std::find(members.begin(), members.end(), path) == members.end())
        members.insert(members.begin(), path);
    const std::string folder = folderInput ? path : std::string(CPLGetPath(path.c_str()));
    const std::string stem = folderInput ? std::string() : std::string(CPLGetBasename(path.c_str()));
    std::map<std::string, DatasetFile> files;
    std::set<std::string> counted;
    for (const std::string& member : members) {
        if (!counted.insert(member).second) continue;
        if (!VSIIsLocal(member.c_str())) {
            files.emplace("remote " + member, DatasetFile{"remote " + member, {}, 0});
            continue;
        }
        if (VSIStatL(member.c_str(), &facts) != 0 || VSI_ISDIR(facts.st_mode)) continue;
        const std::string name = distinctName(files, memberName(member, folder, stem));
        files.emplace(name, DatasetFile{name, member, static_cast<uint64_t>(facts.st_size)});
    }
    std::vector<DatasetFile> sorted;
    for (auto& [name, file] : files) sorted.push_back(std::move(file));
    return sorted;
}

// Asks the system to read a plain file ahead of the hash, a window at a
// time, so that the disk works while the processor hashes what it read.
class ReadAheadAdvice {
public:
    explicit ReadAheadAdvice(const std::string& path)
        : descriptor_(path.starts_with("/vsi") ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        advise(0);
    }
    ~ReadAheadAdvice()
    {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    ReadAheadAdvice(const ReadAheadAdvice&) = delete;
    ReadAheadAdvice& operator=(const ReadAheadAdvice&) = delete;

    // Called with the bytes read so far: keeps one to two windows ahead of them.
    void advise(uint64_t done)
    {
        if (descriptor_ < 0) return;
        for (; advised_ < done + 2 * kWindow; advised_ += kWindow)
            ::posix_fadvise(descriptor_, static_cast<off_t>(advised_), static_cast<off_t>(kWindow), POSIX_FADV_WILLNEED);
    }

private:
    static constexpr uint64_t kWindow = 32u * 1024 * 1024;
    int descriptor_;
    uint64_t advised_ = 0;
};

// The hash of a whole file, read in chunks; none when told to stop.
std::optional<std::string> fileHash(const DatasetFile& file, uint64_t& done, uint64_t total,
                                    const HashProgress& progress)
{
    HashedFile handle(VSIFOpenL(file.path.c_str(), "rb"));
    if (!handle) return "unreadable";
    ReadAheadAdvice readAhead(file.path);
    Sha256 hash;
    std::vector<char> chunk(kContentChunk);
    for (uint64_t fileDone = 0;;) {
        readAhead.advise(fileDone);
        const size_t read = VSIFReadL(chunk.data(), 1, chunk.size(), handle.get());
        fileDone += read;
        hash.add(chunk.data(), read);
        done += read;
        if (progress && progress(std::min(done, total), total)) return std::nullopt;
        if (read < chunk.size()) break;
    }
    return hash.hex();
}

std::optional<std::string> computeContentIdentity(const std::string& path, bool vector, const HashProgress& progress)
{
    const std::vector<DatasetFile> files = datasetFiles(path, vector);
    if (files.empty()) return std::string();
    uint64_t total = 0;
    for (const DatasetFile& file : files) total += file.size;
    uint64_t done = 0;
    std::string listing;
    for (const DatasetFile& file : files) {
        std::optional<std::string> hash = file.path.empty() ? std::string("-") : fileHash(file, done, total, progress);
        if (!hash) return std::nullopt;
        listing += file.name + "\t" + *hash + "\n";
    }
    return "files:" + std::to_string(files.size()) + ":" + sha256Hex(listing);
}

// The identities worked out while an InputIdentityMemo lives on this thread.
struct IdentityMemo {
    int holders = 0;
    std::map<std::pair<std::string, bool>, std::string> identities;
};
thread_local IdentityMemo identityMemo;

}  // namespace

std::string sha256Hex(std::string_view bytes)
{
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hex();
}

std::string inputEndsIdentity(const std::string& path)
{
    VSIStatBufL facts;
    if (VSIStatL(path.c_str(), &facts) != 0) return "name:" + sha256Hex(path);
    if (VSI_ISDIR(facts.st_mode)) return folderIdentity(path);
    HashedFile file(VSIFOpenL(path.c_str(), "rb"));
    if (!file) return "name:" + sha256Hex(path);
    const vsi_l_offset size = facts.st_size;
    std::string bytes = readSpan(file.get(), 0, kHashedSpan);
    if (size > kHashedSpan) {
        const vsi_l_offset tail = std::max<vsi_l_offset>(kHashedSpan, size - kHashedSpan);
        bytes += readSpan(file.get(), tail, static_cast<size_t>(size - tail));
    }
    return "file:" + std::to_string(static_cast<unsigned long long>(size)) + ":" + sha256Hex(bytes);
}

std::optional<std::string> inputContentIdentity(const std::string& path, bool vector, const HashProgress& progress)
{
    if (!VSIIsLocal(path.c_str())) return std::string();
    const std::pair<std::string, bool> key{path, vector};
    if (identityMemo.holders > 0) {
        const auto known = identityMemo.identities.find(key);
        if (known != identityMemo.identities.end()) return known->second;
    }
    std::optional<std::string> identity = computeContentIdentity(path, vector, progress);
    if (identity && identityMemo.holders > 0) identityMemo.identities[key] = *identity;
    return identity;
}

InputIdentityMemo::InputIdentityMemo() { ++identityMemo.holders; }

InputIdentityMemo::~InputIdentityMemo()
{
    if (--identityMemo.holders == 0) identityMemo.identities.clear();
}
