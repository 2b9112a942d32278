#pragma once
// What the pages see of a task's output vector layers: the rows, the
// selected layer, which list of the layers page has the keyboard focus, and
// the page's calls. The OutputLayersService gives it for the task being
// edited; a placeholder gives it while no task is selected.

#include <QAbstractTableModel>

#include "job/vector/vector_layer.h"
#include "tasks/layers/output_vector_layer.h"

class OutputLayersServiceInterface : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(OutputVectorLayer* selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(FocusOn focus READ focus WRITE setFocus NOTIFY focusChanged)

public:
    enum FocusOn { OutputLayer = 0, SourceLayer = 1, Attribute = 2 };
    Q_ENUM(FocusOn)

    using QAbstractTableModel::QAbstractTableModel;

    virtual OutputVectorLayer* selected() const = 0;
    virtual FocusOn focus() const = 0;

public slots:
    virtual void createLayer(VectorLayer* layer, bool createInModel) = 0;
    virtual void createLayer(VectorLayer* layer) = 0;
    virtual void createLayer() = 0;
    virtual void removeSelected() = 0;
    virtual void setSelected(OutputVectorLayer* selected) = 0;
    virtual void setFocus(OutputLayersServiceInterface::FocusOn focus) = 0;
    virtual bool isEmpty() const = 0;

signals:
    void selectedChanged(OutputVectorLayer* selected);
    void focusChanged(OutputLayersServiceInterface::FocusOn focus);
};
