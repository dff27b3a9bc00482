/*
 * Defines the destructor out of line; it has nothing to release.
 */
#include "qmodbusexceptionresponse.h"

QModbusExceptionResponse::~QModbusExceptionResponse() = default;
