#pragma once
// One attribute of vector output: a field of a source layer (sourceName, its
// OGR field type code) under the name it takes in an output layer.

#include <QObject>
#include <QString>

class VectorAttribute : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString sourceName READ sourceName CONSTANT)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)

public:
    explicit VectorAttribute(QObject* parent = nullptr, const QString& name = QString(), int type = 0);

    QString name() const { return name_; }
    QString sourceName() const { return sourceName_; }
    int type() const { return type_; }

    void copyFrom(const VectorAttribute& other);
    // "Integer", "String", ... for the type code; empty outside 0 .. 14.
    QString typeName() const;
    static QString typeName(int type);

public slots:
    void setName(const QString& name);
    void setType(int type);

signals:
    void nameChanged();
    void typeChanged();

private:
    QString name_;
    QString sourceName_;
    int type_ = 0;
};
