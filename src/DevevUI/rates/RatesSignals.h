#pragma once

#include <memory>

#include <QObject>

namespace devev {

class RatesService;

// The rates service's changes as a Qt signal, for as many listeners as the window has. It takes
// the service's one change callback while it lives and gives it back empty when it goes, so a
// service that outlives it calls nothing. The service changes on the main thread only, and each
// change is passed on at once, before the call that made it returns. One per service.
class RatesSignals final : public QObject
{
    Q_OBJECT

public:
    explicit RatesSignals(std::shared_ptr<RatesService> service, QObject *parent = nullptr);
    ~RatesSignals() override;

signals:
    // After every change of a line's state or tables.
    void changed();

private:
    const std::shared_ptr<RatesService> service_;
};

} // namespace devev
