// The step a disk table's shared read runs, lent by its caller for the
// call: a reference to the caller's own code, neither copied nor kept, so
// that a search or a record read builds no function object on the heap
// (a capture of four words does not fit std::function's inline room).
#pragma once

#include <type_traits>

namespace voz {

class TVOZReadStep {
public:
    // Step lives in the caller's frame until the read returns: the step is
    // only ever taken as an argument of the read that runs it.
    template <class TStep, class = std::enable_if_t<!std::is_same_v<std::decay_t<TStep>, TVOZReadStep>>>
    TVOZReadStep(TStep&& Step)  // NOLINT: stands in for the lambda it is given
        : FStep(static_cast<void*>(&Step)), FRun(&RunStep<std::remove_reference_t<TStep>>) {}

    void operator()() const { FRun(FStep); }

private:
    template <class TStep>
    static void RunStep(void* Step) {
        (*static_cast<TStep*>(Step))();
    }

    void* FStep;
    void (*FRun)(void*);
};

}  // namespace voz
