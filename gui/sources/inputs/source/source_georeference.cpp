// Georeference of a Source: typed bounding box, corners and geotransform,
// sidecar files, and the display texts of the georeference.

#include <QRegularExpression>

#include <charconv>
#include <memory>
#include <vector>

#include "app/framework/detached_work.h"
#include "app/framework/file_chooser.h"
#include "app/framework/rich_text.h"
#include "app/framework/special_file.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "job/inputs/input.h"
#include "sources/inputs/source/source.h"
#include "sources/inputs/source/supportive_file.h"

namespace {

// Not only shown but compared: setGeoreference takes any other text as a correct georeference.
const QString kNoGeolocation = QStringLiteral("No geolocation");

// openDialogSupportiveFiles picks entries by position, so the order has to match the constants it
// uses, and the three georeference formats must stay next to each other.
const QStringList& supportiveFileFilters()
{
    static const QStringList filters = {
        QStringLiteral("ESRI World File (*.wld *.jgw *.jpgw *.jpegw *.pgw *.pngw *.gfw *.gifw *.tfw *.tiffw *.prj)"),
        QStringLiteral("OziExplorer (*.map)"),
        QStringLiteral("MapInfo (*.tab)"),
        QStringLiteral("Supported coordinate system files (*.prj *.srs *.txt)"),
        QStringLiteral("All files (*.*)"),
    };
    return filters;
}

// Trailing zeros of the decimals and then a trailing point go.
QString trimDecimals(QString text)
{
    // A whole number keeps its zeros: without this test "100" would become "1". With a point,
    // "12.500" becomes "12.5" and "100.000" first "100." and then "100".
    if (!text.contains(QLatin1Char('.'))) return text;
    static const QRegularExpression zeros(QStringLiteral("0+$"));
    static const QRegularExpression point(QStringLiteral("\\.$"));
    return text.remove(zeros).remove(point);
}

// The display form: fixed notation, 9 decimals, trimmed.
QString trimmedNumber(double value) { return trimDecimals(QString::number(value, 'f', 9)); }

// The form the typing dialogs are filled with: fixed notation with as many
// decimals as reading it back needs, so that confirming a dialog unchanged
// gives the same number again.
QString exactNumber(double value)
{
    // Room for any finite double in fixed notation: the largest has 309 digits before the point,
    // the smallest 324 decimals after it.
    char buffer[400];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (written.ec != std::errc()) return trimmedNumber(value);
    return trimDecimals(QString::fromLatin1(buffer, static_cast<int>(written.ptr - buffer)));
}

// The single space between the numbers is a separator splitNumbers accepts, so a joined text can
// be typed back in.
template <class Format>
QString joinNumbers(std::initializer_list<double> values, Format format)
{
    QStringList parts;
    for (double value : values) parts.append(format(value));
    return parts.join(QLatin1Char(' '));
}

QString transformText(const GeoTransform& t, QString (*format)(double))
{
    return joinNumbers({t[0], t[1], t[2], t[3], t[4], t[5]}, format);
}

QString boundsText(const Bounds& b, QString (*format)(double))
{
    return joinNumbers({b.minX, b.minY, b.maxX, b.maxY}, format);
}

}  // namespace

// The default case takes in every kind but the two above it, so a fitted transformation with a
// coordinate system is also shown by its number of points.
QString Source::georeferenceText(const Georeference* georeference)
{
    if (!georeference) return kNoGeolocation;
    switch (georeference->kind()) {
    case Georeference::KindGeoTransform:
        return transformText(georeference->geoTransform(), trimmedNumber);
    case Georeference::KindBounds:
        return boundsText(georeference->bounds(), trimmedNumber);
    default:
        return QStringLiteral("GCPs (%1 points)").arg(georeference->gcps().count());
    }
}

QString Source::embeddedGeolocation() const
{
    return georeferenceText(input_ ? input_->embeddedGeoreference() : nullptr);
}

// The flag is updated before georeferenceChanged goes out, so a listener finds both in step. An
// unchanged text sends nothing.
void Source::setGeoreference(const QString& georeference)
{
    if (georeference == georeference_) return;
    georeference_ = georeference;
    setCorrectGeoreference(georeference_ != kNoGeolocation);
    emit georeferenceChanged(georeference_);
}

void Source::setCorrectGeoreference(bool correctGeoreference)
{
    if (correctGeoreference == correctGeoreference_) return;
    correctGeoreference_ = correctGeoreference;
    emit correctGeoreferenceChanged(correctGeoreference_);
}

// The preview is recalculated even when the text stays the same: moving one of four points still
// reads "GCPs (4 points)", yet the outline can change.
void Source::updateGeoreference()
{
    setGeoreference(georeferenceText(input_ ? input_->georeference() : nullptr));
    calcPreview();
}

// The display text is not set directly but read back from the input once the override is gone.
void Source::setEmbeddedGeolocation()
{
    if (input_) input_->unsetGeoreference();
    updateGeoreference();
}

// Gives a text only for a georeference held as bounds; a geotransform is not converted, and the
// result is then empty. Exact numbers keep a confirmed but unedited dialog from shifting the
// raster.
QString Source::getBoundingBox() const
{
    const Georeference* georeference = input_ ? input_->georeference() : nullptr;
    if (!georeference || georeference->kind() != Georeference::KindBounds) return {};
    return boundsText(georeference->bounds(), exactNumber);
}

// Empty for bounds, for points and also for a transformation that carries its own coordinate
// system.
QString Source::getGeotransformation() const
{
    const Georeference* georeference = input_ ? input_->georeference() : nullptr;
    if (!georeference || georeference->kind() != Georeference::KindGeoTransform) return {};
    return transformText(georeference->geoTransform(), exactNumber);
}

// --- typed georeferences -------------------------------------------------------------

QStringList Source::splitNumbers(const QString& text)
{
    // One foreign character rejects the whole text, so "1e5" and "+3" give an empty list, not a
    // partial one.
    static const QRegularExpression foreign(QStringLiteral("[^,\\.\\s\\d-]+"));
    // A comma directly between digits is a decimal comma: "1,5" is the one number 1.5, while "1,
    // 5" is two numbers.
    static const QRegularExpression number(QStringLiteral("-?\\d+([\\.,]\\d+)?"));
    if (foreign.match(text).hasMatch()) return {};
    QStringList numbers;
    QRegularExpressionMatchIterator matches = number.globalMatch(text);
    // Seven is one more than the longest typed form needs, so a text with too many numbers still
    // fails the count in readTypedNumbers.
    while (matches.hasNext() && numbers.size() < 7) {
        numbers.append(matches.next().captured(0).replace(QLatin1Char(','), QLatin1Char('.')));
    }
    return numbers;
}

// Shows its own message on failure, so callers only pass the false on. After a failure the list
// may already hold the numbers read before the bad one.
bool Source::readTypedNumbers(const QString& text, int count, const QString& formatMessage,
                              QList<double>* numbers)
{
    const QStringList parts = splitNumbers(text);
    if (parts.size() != count) {
        showMessage(ErrorService::MessageError, formatMessage);
        return false;
    }
    for (const QString& part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        // The pattern has already ensured the notation; what can still fail is the range, such as
        // a number of 400 digits.
        if (!ok) {
            showMessage(ErrorService::MessageError,
                        QStringLiteral("Wrong georeference number %1! Needs a correct double number.")
                            .arg(plainToRichText(part)));
            return false;
        }
        numbers->append(value);
    }
    return true;
}

// The shared path of the three typed forms: read the numbers, let make build the georeference,
// then hand it to the input. The input is touched only after both steps succeed, so a refused text
// leaves the old georeference in force. Without an input a well-formed text still returns true.
bool Source::applyTypedGeoreference(const QString& text, int count, const QString& formatMessage,
                                    const TypedGeoreferenceMaker& make)
{
    QList<double> numbers;
    if (!readTypedNumbers(text, count, formatMessage, &numbers)) return false;
    auto georeference = std::make_unique<Georeference>();
    // Any result but 0 from make means refused; the half-made georeference is freed on return.
    if (make(numbers, georeference.get()) != 0) {
        showMessage(ErrorService::MessageError, QStringLiteral("Wrong georeference input"));
        return false;
    }
    if (input_) input_->setGeoreference(std::move(georeference));
    updateGeoreference();
    return true;
}

// The numbers go into Bounds in the order typed; nothing here compares or swaps them.
bool Source::setBoundingBox(const QString& boundingBox)
{
    return applyTypedGeoreference(
        boundingBox, 4,
        QStringLiteral("The <b>Bounding Box</b> has a wrong string format! Bounding box needs 4 numbers, "
                       "separated with spaces, tabs or commas."),
        [](const QList<double>& n, Georeference* out) {
            Georeference::fromBounds(Bounds{n[0], n[1], n[2], n[3]}, out);
            return 0;
        });
}

// Three corners fix an affine transformation only together with the raster size, hence the
// captured this. The maker runs before applyTypedGeoreference returns and is not kept here.
bool Source::setCorners(const QString& corners)
{
    return applyTypedGeoreference(
        corners, 6,
        QStringLiteral("The <b>Corners</b> has a wrong string format! Corners need 6 numbers - 3 pairs of "
                       "positions, separated with spaces."),
        [this](const QList<double>& n, Georeference* out) {
            return Georeference::fromCorners({n[0], n[1], n[2], n[3], n[4], n[5]}, width(), height(), out);
        });
}

// Takes the coefficients in the order in which transformText writes them, so the text of
// getGeotransformation can be confirmed as it is.
bool Source::setGeotransformation(const QString& geotransform)
{
    return applyTypedGeoreference(
        geotransform, 6,
        QStringLiteral("The <b>Affine GeoTransformation</b> has a wrong string format! GeoTransformation needs 6 "
                       "numbers, separated with spaces."),
        [](const QList<double>& n, Georeference* out) {
            return Georeference::fromGeoTransform({n[0], n[1], n[2], n[3], n[4], n[5]}, out);
        });
}

// --- sidecar files ---------------------------------------------------------------------

void Source::openDialogSupportiveFiles(int supportType)
{
    const QStringList& all = supportiveFileFilters();
    QStringList filters;
    if (supportType == GEOLOCATION) filters = all.mid(ESRI_WORLD_FILE, 3);
    else if (supportType == COORDINATES) filters.append(all.at(COORDINATE_SYSTEM_FILES));
    // Offered last for every support type, and alone for a type that is neither of the two above.
    filters.append(all.at(ALL_FILES));

    FileRequest request;
    request.mode = FileRequest::Mode::ExistingFiles;
    request.caption = QStringLiteral("Select supportive files");
    request.startFolder = filedir_;
    request.nameFilter = filters.join(QStringLiteral(";;"));
    // The call does not deliver a result here; the choice arrives in the callback, and an empty
    // one leaves everything as it was.
    FileChooser::current().chooseAsync(request, this, [this](const QStringList& chosen) {
        if (!chosen.isEmpty()) loadSupportiveFiles(chosen);
    });
}

void Source::loadSupportiveFiles(const QStringList& paths)
{
    // Done before any reading, so a file that later fails to load is remembered as well.
    for (const QString& path : paths) {
        if (settings_) settings_->setLastSupportPath(path);
    }
    // Read in the order chosen, on a worker; only the newest choice is
    // applied, each file in turn.
    const quint64 request = ++supportRequest_;
    // The first function works on its own copy of the paths and uses no member of the Source;
    // members are touched only in the second.
    runDetached(
        this,
        [paths] {
            auto reads = std::make_shared<std::vector<SupportiveFileRead>>();
            for (const QString& path : paths) reads->push_back(readSupportiveFile(path));
            return reads;
        },
        [this, request](const std::shared_ptr<std::vector<SupportiveFileRead>>& reads) {
            // If a second choice is made while the first is being read, the counter is 2 when
            // result 1 arrives, and that result is dropped without a signal.
            if (request != supportRequest_) return;
            // Order counts: when two files both bring a georeference, the later one replaces the
            // earlier.
            for (SupportiveFileRead& read : *reads) applySupportiveFile(read);
            emit supportiveFilesApplied();
        });
}

// A file that fails shows its message and ends only its own turn; the remaining files are still
// applied.
void Source::applySupportiveFile(SupportiveFileRead& read)
{
    if (read.special) {
        showMessage(ErrorService::MessageError, notRegularFileRichText(read.path));
        return;
    }
    if (!read.loaded) {
        showMessage(ErrorService::MessageError,
                    QStringLiteral("Can't load georeference from file '%1'").arg(plainToRichText(read.path)));
        return;
    }
    // A file may bring a coordinate system, a georeference or both, so the two are applied
    // independently, each followed by its own update of texts and preview.
    if (input_ && read.file.srsFound) {
        input_->setSrs(read.file.srsWkt);
        updateSrs();
    }
    if (input_ && read.file.georeferenceFound && read.file.georeference) {
        // The georeference is moved out of the read result, which therefore can be applied only
        // once.
        input_->setGeoreference(std::make_unique<Georeference>(std::move(*read.file.georeference)));
        updateGeoreference();
    }
    read.file.clear();
}
