#pragma once
// The records of the coordinate-system search service's answers: the answer
// itself (total and hits) and one hit, or one transformation of a hit. They
// are only read; toVariant gives an empty map.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include "preview/serializable.h"

class CrsdexResult;

class CrsdexResponse : public Serializable {
public:
    CrsdexResponse() = default;
    ~CrsdexResponse() override;
    CrsdexResponse(const CrsdexResponse&) = delete;
    CrsdexResponse& operator=(const CrsdexResponse&) = delete;

    QVariantMap toVariant() const override { return {}; }
    void fromVariant(const QVariantMap& map) override;

    int total = 0;
    // Read without a Qt parent; takeResults hands them over.
    QList<CrsdexResult*> results;
    QList<CrsdexResult*> takeResults();
};

class CrsdexResult : public QObject, public Serializable {
    Q_OBJECT
    Q_INTERFACES(Serializable)

public:
    enum Level { LevelRoot = 0, LevelSystem = 1, LevelTransformation = 2, LevelMoreRow = 3 };
    // Column numbers as CrsdexService::Columns.
    enum Column { ColumnCode = 0, ColumnName = 1, ColumnArea = 2, ColumnAccuracy = 3 };

    explicit CrsdexResult(QObject* parent = nullptr);

    QVariantMap toVariant() const override { return {}; }
    void fromVariant(const QVariantMap& map) override;

    QString code() const { return code_; }
    QString kind() const { return kind_; }
    QString wkt() const { return wkt_; }
    QString unit() const { return unit_; }
    QString proj4() const { return proj4_; }
    QString name() const { return name_; }
    QString area() const { return area_; }
    int defaultTransformation() const { return defaultTransformation_; }
    double accuracy() const { return accuracy_; }
    int level() const { return level_; }
    CrsdexResult* parentResult() const { return parentResult_; }

    void setName(const QString& name) { name_ = name; }
    void setLevel(int level) { level_ = level; }

    QVariant columnValue(int column) const;
    CrsdexResult* child(int index) const;
    int childCount() const { return static_cast<int>(transformations_.size()); }
    // Takes the child out of the list; it stays a Qt child of this result.
    void removeChild(int index);
    // Empties the list; the results stay alive as Qt children.
    void clearChildren() { transformations_.clear(); }
    void appendChildren(const QList<CrsdexResult*>& results);
    // The index in the parent's list; 0 without a parent, -1 when the
    // parent's list does not hold this result.
    int row() const;

private:
    QString code_;
    QString kind_;
    QString wkt_;
    QString unit_;
    QString proj4_;
    QString name_;
    QString area_;
    int defaultTransformation_ = 0;
    double accuracy_ = 0;
    int level_ = LevelRoot;
    QList<CrsdexResult*> transformations_;
    CrsdexResult* parentResult_ = nullptr;
};
