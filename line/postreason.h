#pragma once
// The database's words for a post that a dataset refuses, caught while the dataset's own
// post-error handler still runs as always.

#include <QString>
#include <functional>
#include <utility>

#include "platform/dataset.h"

namespace vodrel {

// While it lives, a refused post of `table` leaves the database's reason here; the table's
// handler is put back when it goes.
class PostReason {
public:
    explicit PostReason(db::DataSet& table) : table_(table), handler_(table.OnPostError) {
        table.OnPostError = [this](db::DataSet& failed, const EDatabaseError& e) {
            reason_ = e.Message();
            if (handler_)
                handler_(failed, e);
        };
    }
    ~PostReason() { table_.OnPostError = std::move(handler_); }
    PostReason(const PostReason&) = delete;
    PostReason& operator=(const PostReason&) = delete;

    const QString& Text() const { return reason_; }

private:
    db::DataSet& table_;
    std::function<void(db::DataSet&, const EDatabaseError&)> handler_;
    QString reason_;
};

}  // namespace vodrel
