// SPDX-License-Identifier: Apache-2.0
// The record and template header checks now live in core (the layers below
// the exports use them too).
#pragma once

#include "core/template_header.h"
