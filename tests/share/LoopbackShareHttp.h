// LoopbackShareHttp — a ShareHttpFunction for native tests: one HTTP/1.1 exchange over a loopback socket
// that keeps HttpRequest's rules where ShareClient depends on them: the default header lines (added only
// when the caller's lines lack them), the jar as the Cookie line, redirects followed unless noRedirect (the
// cookies of the hops carried along, as the transport's own cookie handling does), the answer's header
// block through ReadResponseHeaders in HttpRequest's order of writes (so aliased out-parameters behave the
// same), MergeCookies into the jar, and a UTF-8 page (by its meta tag) converted to our text.
#pragma once

#include "share/ShareHttp.h"

ShareHttpFunction LoopbackShareHttp();
