#pragma once

#include <memory>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// A snapshot of one undoable's state, kept by the undo stack.
class UndoStateFragmentData
{
public:
    virtual ~UndoStateFragmentData() = default;
    virtual std::shared_ptr<UndoStateFragmentData> clone() const = 0;
    virtual void clearChanges() {}
    virtual QString label() const { return QString(); }
};

using UndoStateFragment = std::shared_ptr<UndoStateFragmentData>;

// Something the main window's undo stack snapshots: it keeps the current fragment equal to
// its present state, and applies the captured fragment when asked to restore.
class Undoable
{
public:
    explicit Undoable(UndoStateFragment fragment)
        : id_(QUuid::createUuid()), captured_(fragment), current_(std::move(fragment))
    {}
    virtual ~Undoable() = default;

    virtual void restore() = 0;
    virtual void afterCapture() {}

    const QUuid& undoableId() const { return id_; }
    UndoStateFragment& capturedFragment() { return captured_; }
    UndoStateFragment& currentFragment() { return current_; }

private:
    QUuid id_;
    UndoStateFragment captured_;
    UndoStateFragment current_;
};

// The window's undo stack, reduced to what its undoables rely on: a push takes every
// registered undoable's captured fragment as the step's before-state and its current one
// as the after-state; undo and redo hand those back and call restore.
class Undoer : public QObject
{
    Q_OBJECT
public:
    explicit Undoer(QObject* parent = nullptr) : QObject(parent) {}

    void registerUndoable(Undoable* undoable) { undoables_.append(undoable); }
    void unregisterUndoable(Undoable* undoable) { undoables_.removeAll(undoable); }

    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }

public slots:
    void push();
    void undo();
    void redo();

private:
    using Snapshot = QHash<QUuid, UndoStateFragment>;
    void apply(const Snapshot& snapshot);

    QList<Undoable*> undoables_;
    // Each undo entry is the state before a step and its redo partner the state after it.
    QList<QPair<Snapshot, Snapshot>> undo_;
    QList<QPair<Snapshot, Snapshot>> redo_;
};
