(function () {
  if (window.webViewAPI) { return; }
  function handler(name) {
    return window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[name];
  }
  function post(name, value) {
    var h = handler(name);
    if (h) { h.postMessage(value); }
  }
  window.webViewAPI = {
    setClipboard: function (text, type) { post('clipboardHandler', { type: type === undefined ? 'string' : type, text: text }); },
    sendAST: function (astData) { post('astHandler', astData); },
    sendContent: function (content) { post('contentHandler', content); },
    highlightLine: function (lineIndex) { post('lineHighlightHandler', { type: 'highlightLine', lineIndex: lineIndex }); },
    markFileAsModified: function (isModified) { post('fileContentChangedHandler', { isModified: isModified === undefined ? true : isModified }); },
    setZoomLevel: function (zoomLevel) { post('zoomLevelHandler', { zoomLevel: zoomLevel }); },
    setTitle: function (title) { post('titleHandler', title); },
    sendAICode: function (code) { post('aiCodeHandler', { code: code }); },
    acceptAllChanges: function () { post('hideDiffEditor', {}); },
    rejectAllChanges: function () { post('hideDiffAndRestoreOriginal', {}); },
    selectFileAndShowCodeEditor: function (filePathOrName, callback) {
      if (window.fileUtilityAPI && typeof window.fileUtilityAPI.selectFileAndShowCodeEditor === 'function') {
        return window.fileUtilityAPI.selectFileAndShowCodeEditor(filePathOrName, callback);
      }
      if (typeof callback === 'function') { callback({ success: false, error: 'File utility API not available' }); }
    },
    requestFileList: function () {
      return new Promise(function (resolve, reject) {
        var h = handler('requestFileList');
        if (!h) { reject(new Error('File list handler not available')); return; }
        var requestId = 'filelist_' + Date.now() + '_' + Math.random();
        window._fileListCallbacks = window._fileListCallbacks || {};
        window._fileListCallbacks[requestId] = { resolve: resolve, reject: reject };
        h.postMessage({ requestId: requestId });
        setTimeout(function () {
          if (window._fileListCallbacks && window._fileListCallbacks[requestId]) {
            delete window._fileListCallbacks[requestId];
            reject(new Error('Request timeout'));
          }
        }, 5000);
      });
    },
    handleFileListResponse: function (fileList) {
      if (!window._fileListCallbacks) { return; }
      var pending = window._fileListCallbacks;
      window._fileListCallbacks = {};
      Object.keys(pending).forEach(function (id) { pending[id].resolve(fileList); });
    }
  };
  console.log('✅ WebView utility API injected successfully');
})();
