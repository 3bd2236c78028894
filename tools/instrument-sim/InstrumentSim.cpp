#include "InstrumentSim.h"

namespace sim {

struct InstrumentSim::Impl
{
    std::string shareRoot;
    Faults faults;
};

InstrumentSim::InstrumentSim(std::string shareRoot, Faults faults)
    : d(new Impl { std::move(shareRoot), std::move(faults) })
{
}

InstrumentSim::~InstrumentSim() = default;

unsigned short InstrumentSim::start(unsigned short port)
{
    return port;
}

void InstrumentSim::stop() { }

std::vector<std::string> InstrumentSim::requests() const
{
    return {};
}

std::string InstrumentSim::property(const std::string&) const
{
    return {};
}

void InstrumentSim::setFaults(const Faults& f)
{
    d->faults = f;
}

std::string InstrumentSim::shareRoot() const
{
    return d->shareRoot;
}

} // namespace sim
