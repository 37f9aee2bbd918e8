// Reference-counted pointer used for every JSON value and option object.
#pragma once

#include <memory>

template <typename T>
using NQSharedPtr = std::shared_ptr<T>;
