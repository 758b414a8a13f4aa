/*
 * Supplies two JavaScript sources to be injected into the assistant page. Each script first sets a
 * flag on window, so running it again in the same page does nothing.
 */
#include "assistant/AssistantPageScripts.h"

namespace AssistantPageScripts {

// getSequenceCode gives each request an id from a counter ("1", then "2") and keeps its resolve
// and reject under that id. It then posts the id to the native getSequenceCodeHandler. The native
// side answers through handleSequenceCodeResponse, which settles the matching promise once and
// removes it; unknown or repeated ids are ignored, and a missing code resolves to ''. Without the
// handler the promise never settles.
QString sequenceCodeIntegration()
{
    return QStringLiteral(R"JS((function() {
    if (window.sequenceCodeIntegrationInjected) { return; }
    window.sequenceCodeIntegrationInjected = true;
    var counter = 0;
    var pending = {};
    window.handleSequenceCodeResponse = function(response) {
        if (!response) { return; }
        var requestId = response.requestId;
        if (!Object.prototype.hasOwnProperty.call(pending, requestId)) { return; }
        var entry = pending[requestId];
        delete pending[requestId];
        if (response.error) {
            entry.reject(new Error(response.error));
        } else {
            entry.resolve(response.code ? response.code : '');
        }
    };
    window.getSequenceCode = function() {
        counter += 1;
        var requestId = String(counter);
        var promise = new Promise(function(resolve, reject) {
            pending[requestId] = { resolve: resolve, reject: reject };
        });
        var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.getSequenceCodeHandler;
        if (handler) { handler.postMessage({ requestId: requestId }); }
        return promise;
    };
    console.log('✅ Sequence code integration injected - Test Name');
})();)JS");
}

// Replaces window.parent.postMessage; for a top-level page that parent is window itself. A message
// recognised as a sign-in request goes to the native showSignIn handler and never reaches the
// parent. Any other message goes through the original bound function.
QString loginInterceptor()
{
    return QStringLiteral(R"JS((function() {
    if (window._loginInterceptorInjected) { return; }
    window._loginInterceptorInjected = true;
    var target = window.parent;
    var original = target.postMessage.bind(target);
    function isSignInRequest(message) {
        if (!message || typeof message !== 'object') { return false; }
        return message.type === 'open-sign-in' || message.type === 'showSignIn'
            || message.action === 'showSignIn' || message.event === 'login';
    }
    target.postMessage = function(message, targetOrigin) {
        if (isSignInRequest(message)) {
            console.log('🔐 Login request intercepted, triggering native sign-in');
            var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.showSignIn;
            if (handler) { handler.postMessage({}); }
            return;
        }
        return original.apply(null, Array.prototype.slice.call(arguments));
    };
    console.log('✅ Login interceptor injected');
})();)JS");
}

} // namespace AssistantPageScripts
