#pragma once

#include "FrameworkLib/mediaitems/MediaItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

class DBIdProvider;
class DBQuery;
class QueryGroup;

// Where an operation hands its work: the catalogue manager, or a stand-in installed
// through Service<QuerySink> (tests run the writer's protocol on a connection of their own).
// Every query handed over ends with commited, failed or canceled on its watchers.
class QuerySink
{
public:
    virtual ~QuerySink() = default;
    virtual void execQueryGroup(const QueryGroup& group) = 0;
    virtual void execQuery(const DBQuery& query) = 0;
};

// The kinds of catalogue change the media items pool hands to the operations buffer.
enum DBOperationType : int
{
    DBOpAdd = 0,
    DBOpMarkDeleted = 1,
    DBOpRemove = 2,
    DBOpPurge = 3, // with a boolean parameter: delete folders
    DBOpMediaUpdate = 4,
    DBOpEditUpdate = 5,
    DBOpEditFieldsUpdate = 6, // parameter: the list of fields
    DBOpMove = 7,
    DBOpMoveAll = 8, // parameter: the move parameters
    DBOpSidecarUpdate = 9,
    DBOpMediaFileUpdate = 10,
    DBOpVirtualPathsDelete = 11 // parameter: the list of virtual paths
};

// One catalogue operation: builds its query groups, hands them to the catalogue's writer
// and ends with exactly one of done, failed or canceled.
class DBOp : public QObject
{
    Q_OBJECT
public:
    enum Outcome
    {
        Done = 0,
        Failed = 1,
        Canceled = 2
    };

    explicit DBOp(QObject* parent = nullptr);
    ~DBOp() override;

    // Builds the query groups, queues them, marks the operation running and emits started;
    // an operation with nothing to write emits started and done at once. Called once.
    virtual void buildDBQuery() = 0;
    // The items the operation writes and has not handed to the catalogue yet.
    virtual QList<MediaItem> mediaItems() const;
    // The items whose writes were committed so far.
    virtual QList<MediaItem> commitedMediaItems() const;
    // The items whose writes were not kept (after failed).
    virtual QList<MediaItem> failedMediaItems() const;
    bool isRunning() const { return running_; }
    // Whether done, failed or canceled was emitted.
    bool hasEnded() const { return ended_; }
    int priority() const { return priority_; }
    // Done, Failed or Canceled once ended; Done before.
    int outcome() const { return outcome_; }

    // The operation is built only after op has ended done; when op fails or is canceled
    // (or goes away unended) this one ends failed without being built. Call before
    // buildDBQuery; an op already ended counts with its outcome.
    void runAfter(DBOp* op);

    // Builds the work and waits, processing events but no user input, until the operation
    // has ended; returns at once when the work was empty. The outcome (Done, Failed or
    // Canceled).
    int exec();
    // exec on each operation in list order; true when every one ended done.
    static bool execAll(const QList<DBOp*>& ops);

signals:
    void started(DBOp* op);
    void done(DBOp* op);
    void failed(DBOp* op);
    void canceled(DBOp* op);

protected:
    void setRunning(bool running) { running_ = running; }
    // An empty group ends done before this returns; otherwise the group goes to the sink
    // and started is emitted.
    void execQueryGroup(const QueryGroup& group);
    void execQuery(const DBQuery& query);
    void notifyStarted();
    // Makes an ended operation ready to run again (an operation that reads on request).
    void rearm();
    // For buildDBQuery to call first: true when every operation it runs after has ended
    // done. Otherwise false: while one is running the operation is marked running,
    // started is emitted and buildDBQuery is called again once they have all ended done;
    // after a failed one failUnbuilt has ended the operation.
    bool prerequisitesMet();
    // Ends an operation that was not built because one it runs after did not end done.
    virtual void failUnbuilt();
    // Each of the three ends the operation once: a later ending changes nothing.
    void notifyDone();
    void notifyFailed();
    void notifyCanceled();

private:
    static std::shared_ptr<QuerySink> sink();
    bool end();
    void prerequisiteEnded(DBOp* op, int outcome);
    void emitStarted();

    bool running_ = false;
    bool ended_ = false;
    bool startedSent_ = false;
    int outcome_ = Done;
    int priority_ = 50;
    QList<QPointer<DBOp>> prerequisites_;
    bool prerequisiteFailed_ = false;
    bool buildWaiting_ = false;
};

// The operation factory: the operations that write one batch of changes of a kind (a
// DBOperationType), in the order they must run, each made with parent. For kinds 0, 5 and 6
// the items' virtual paths that ids has no id for get one at once, and their rows are
// written first; for kind 11 the paths' ids are released from ids at once. Repeated items
// (by id) are handed on once. Kind 3 with a boolean: true marks the items' folders deleted,
// false writes nothing; kind 3 without one purges the items. A kind-6 field list that names
// any field but the virtual paths rewrites the whole edits. Empty when nothing is to be
// written. Run each operation only after the one before it ended done (runAfter).
QList<DBOp*> createDBOps(const DBIdProvider& ids, int type, const QList<MediaItem>& items, const QVariant& parameter,
                         QObject* parent = nullptr);

// Builds the operations of one batch of changes, in the order they must start: a seam for
// the operations buffer, installed through Service<DBOpFactory> or handed to the buffer;
// without one the buffer calls createDBOps.
class DBOpFactory
{
public:
    virtual ~DBOpFactory() = default;
    virtual QList<DBOp*> create(const DBIdProvider& ids, int type, const QList<MediaItem>& items,
                                const QVariant& parameter, QObject* parent)
        = 0;
};

Q_DECLARE_METATYPE(DBOp*)
