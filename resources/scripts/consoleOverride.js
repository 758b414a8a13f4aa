(function () {
  if (window._consoleLogOverridden === true) { return; }
  window._consoleLogOverridden = true;
  function text(args) {
    return Array.prototype.map.call(args, function (arg) {
      if (typeof arg === 'object') {
        try { return JSON.stringify(arg, null, 2); } catch (e) { return String(arg); }
      }
      return String(arg);
    }).join(' ');
  }
  function forward(message) {
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.consoleLogHandler;
    if (h) { h.postMessage(message); }
  }
  [['log', ''], ['error', 'ERROR:'], ['warn', 'WARN:'], ['info', 'INFO:']].forEach(function (entry) {
    var kept = console[entry[0]];
    console[entry[0]] = function () {
      kept.apply(console, arguments);
      var body = text(arguments);
      forward(entry[1] ? entry[1] + ' ' + body : body);
    };
  });
})();
