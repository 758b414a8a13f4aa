(function () {
  if (window.fileUtilityAPI) { return; }
  var counter = 0;
  var callbacks = {};
  function handler() {
    return window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fileUtilityAPI;
  }
  function request(message, callback) {
    counter += 1;
    var requestId = 'req_' + counter;
    callbacks[requestId] = callback;
    var body = { action: message.action, requestId: requestId };
    Object.keys(message).forEach(function (key) { if (key !== 'action') { body[key] = message[key]; } });
    var h = handler();
    if (h) {
      h.postMessage(body);
    } else if (typeof callback === 'function') {
      callback({ success: false, error: 'File utility API not available' });
    }
    return requestId;
  }
  var api = {
    getFileList: function (callback) { return request({ action: 'getFileList' }, callback); },
    getCurrentSelectedFile: function (callback) { return request({ action: 'getCurrentSelectedFile' }, callback); },
    getCurrentSelectedFileContent: function (callback) { return request({ action: 'getCurrentSelectedFileContent' }, callback); },
    getCurrentFile: function (callback) { return api.getCurrentSelectedFileContent(callback); },
    getFileContent: function (filePathOrName, callback) {
      return request({ action: 'getFileContent', filePathOrName: filePathOrName }, callback);
    },
    setFileContent: function (filePathOrName, content, callback) {
      return request({ action: 'setFileContent', filePathOrName: filePathOrName, content: content }, callback);
    },
    saveFileChanges: function (callback) { return request({ action: 'saveFileChanges' }, callback); },
    createNewFile: function (fileName, callback) {
      if (typeof fileName === 'function') { callback = fileName; fileName = undefined; }
      var message = { action: 'createNewFile' };
      if (fileName) { message.fileName = fileName; }
      return request(message, callback);
    },
    showDiff: function (updatedCode, callback) { return request({ action: 'showDiff', updatedCode: updatedCode }, callback); },
    applyAllChanges: function (callback) { return request({ action: 'applyAllChanges' }, callback); },
    undoAllChanges: function (callback) { return request({ action: 'undoAllChanges' }, callback); },
    showTextEditor: function (callback) { return request({ action: 'showTextEditor' }, callback); },
    selectFileAndShowCodeEditor: function (filePathOrName, callback) {
      // Field order of this request: action, filePathOrName, requestId.
      counter += 1;
      var requestId = 'req_' + counter;
      callbacks[requestId] = callback;
      var h = handler();
      if (h) {
        h.postMessage({ action: 'selectFileAndShowCodeEditor', filePathOrName: filePathOrName, requestId: requestId });
      } else if (typeof callback === 'function') {
        callback({ success: false, error: 'File utility API not available' });
      }
      return requestId;
    },
    saveFileAs: function (format, callback) { return request({ action: 'saveFileAs', format: format || 'msd' }, callback); },
    enterPreviewMode: function (callback) { return request({ action: 'enterPreviewMode' }, callback); },
    hideLeftSidebar: function (callback) { return request({ action: 'hideLeftSidebar' }, callback); },
    showCodeEditor: function (callback) { return request({ action: 'showCodeEditor' }, callback); },
    shareFile: function (fileName, callback) { return request({ action: 'shareFile', fileName: fileName }, callback); },
    onResponse: function (requestId, response) {
      if (!Object.prototype.hasOwnProperty.call(callbacks, requestId)) { return; }
      var callback = callbacks[requestId];
      delete callbacks[requestId];
      if (typeof callback === 'function') { callback(response); }
    }
  };
  window.fileUtilityAPI = api;
})();
