(function (chatEndpoint) {
  if (window.apiProxyInjected === true) { return; }
  window.apiProxyInjected = true;
  var counter = 0;
  var pending = {};
  var ownFetch = window.fetch;
  function plainHeaders(headers) {
    var out = {};
    if (!headers) { return out; }
    if (typeof Headers !== 'undefined' && headers instanceof Headers) {
      headers.forEach(function (value, key) { out[key] = value; });
    } else {
      Object.keys(headers).forEach(function (key) { out[key] = headers[key]; });
    }
    return out;
  }
  window.fetch = function (input, init) {
    var url = typeof input === 'string' ? input : (input && input.url);
    if (typeof url === 'string' && (url.indexOf('/api/chat') !== -1 || url.indexOf(chatEndpoint) !== -1)) {
      return new Promise(function (resolve, reject) {
        counter += 1;
        var requestId = String(counter);
        pending[requestId] = { resolve: resolve, reject: reject };
        init = init || {};
        window.webkit.messageHandlers.apiProxyHandler.postMessage({
          requestId: requestId,
          url: url.indexOf('http') !== -1 ? url : chatEndpoint,
          method: init.method || 'POST',
          headers: plainHeaders(init.headers),
          body: init.body === undefined || init.body === null ? null : String(init.body)
        });
      });
    }
    return ownFetch.apply(this, arguments);
  };
  window.handleAPIProxyResponse = function (response) {
    var entry = pending[response.requestId];
    if (!entry) { return; }
    delete pending[response.requestId];
    if (response.error) { entry.reject(new Error(response.error)); return; }
    var body = response.body;
    var stream = new ReadableStream({
      start: function (controller) {
        if (typeof body === 'string') {
          var encoder = new TextEncoder();
          body.split('\n').forEach(function (line) {
            if (line.trim() !== '') { controller.enqueue(encoder.encode(line + '\n')); }
          });
        }
        controller.close();
      }
    });
    var status = response.status;
    entry.resolve(new Response(stream, {
      status: status,
      statusText: status >= 200 && status <= 299 ? 'OK' : 'Error',
      headers: new Headers(response.headers || {})
    }));
  };
  console.log('✅ API proxy injected - CORS bypass enabled');
})(%CHAT_ENDPOINT%);
