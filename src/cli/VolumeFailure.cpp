/*
 * Runs a load and turns the three volume exception types into text on standard error and a false
 * result; an exception of another type passes through to the caller.
 */
#include "VolumeFailure.h"

#include "NamedException.h"
#include "VolumeFormatError.h"
#include "VolumeMemoryError.h"

#include <QTextStream>

bool VolumeFailure::report(const std::function<void()>& load)
{
    QTextStream err(stderr);
    try {
        load();
        return true;
    } catch (const VolumeFormatError& e) {
        err << e.what() << '\n';
        if (!e.detail().isEmpty())
            err << e.detail() << '\n';
    } catch (const NamedException& e) {
        err << e.name() << ": " << e.reason() << '\n';
    } catch (const VolumeMemoryError& e) {
        err << e.what() << '\n';
    }
    return false;
}
