#pragma once
// The georeferencer's autosave database (".gr_autosave.db"): one row per
// image for the save the user asked for and one for the autosave timer,
// holding the page's data exactly as the page sent it.
//
// An image is identified by its suffix, its file name and its raster size;
// its folder is not part of the identity. The row that the autosave timer
// writes during a run is held here (its id and prepared update) until a
// manual save replaces it or the run ends.

#include <memory>
#include <optional>

#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

struct ImageIdentity {
    QString format;    // suffix in upper case
    QString filename;  // without the folder
    int width = 0;
    int height = 0;
};

class AutosaveDatabase {
public:
    static const char* const connectionName;
    static const char* const createStatement;

    AutosaveDatabase();
    ~AutosaveDatabase();
    AutosaveDatabase(const AutosaveDatabase&) = delete;
    AutosaveDatabase& operator=(const AutosaveDatabase&) = delete;

    // Opens or creates the database at `path` (missing folders are made) and
    // its table; false when either fails (then it stays closed).
    bool open(const QString& path);
    bool isOpen() const;

    // One autosave tick's data. The first tick of a run inserts the image's
    // autosave row with the data (so an earlier autosave row is replaced only
    // by one holding data); later ticks update it. Empty data stores nothing.
    // False when a statement failed: the run's autosave should stop.
    bool storeAutosave(const ImageIdentity& image, const QString& json);

    enum class ManualResult { Nothing, Stored, Failed };
    // A save the user asked for: nothing without a held autosave row;
    // otherwise the image's manual row gets the data and the held autosave
    // row is deleted, in one transaction, so a failure keeps the autosave.
    ManualResult storeManual(const ImageIdentity& image, const QString& json);

    // Forgets the held autosave row (the row itself stays).
    void releaseHeldRow();
    bool hasHeldRow() const { return rowId_ != -1; }
    int heldRowId() const { return rowId_; }

    // The id of the most recently modified row holding data for the image,
    // or -1.
    int offerIndex(const ImageIdentity& image) const;
    // The data of a row, or nothing when the row cannot be read.
    std::optional<QString> readJson(int id) const;

private:
    bool insertAutosave(const ImageIdentity& image, const QString& json);
    bool updateAutosave(const QString& json);
    bool writeManualRow(const ImageIdentity& image, const QString& json);
    void dropStatement();
    void removeConnection();

    QSqlDatabase database_;
    std::unique_ptr<QSqlQuery> statement_;  // the held row's prepared update
    int rowId_ = -1;
};
