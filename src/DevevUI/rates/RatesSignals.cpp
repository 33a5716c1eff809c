/*
 * Ties the service's single callback to the signal: the constructor fills the callback and the
 * destructor clears it again.
 */
#include "rates/RatesSignals.h"

#include "rates/RatesService.h"

namespace devev {

RatesSignals::RatesSignals(std::shared_ptr<RatesService> service, QObject *parent)
    : QObject(parent)
    , service_(std::move(service))
{
    service_->onChange = [this] { emit changed(); };
}

RatesSignals::~RatesSignals()
{
    service_->onChange = nullptr;
}

} // namespace devev
