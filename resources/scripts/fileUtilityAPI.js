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
  // A proposal larger than a document may be is refused here, before its text crosses to the
  // application, which would refuse it anyway (and checks it again when one comes).
  var maximumProposalBytes = %MAXIMUM_PROPOSAL_BYTES%;
  var proposalTooLarge = %PROPOSAL_TOO_LARGE%;
  function exceedsProposalLimit(text) {
    // Every character is at least one byte of UTF-8 and at most three (a surrogate pair, two
    // characters, is four): the bytes are counted only when the length leaves it open.
    if (text.length > maximumProposalBytes) { return true; }
    if (text.length * 3 <= maximumProposalBytes) { return false; }
    var bytes = 0;
    for (var i = 0; i < text.length; i += 1) {
      var c = text.charCodeAt(i);
      if (c < 0x80) {
        bytes += 1;
      } else if (c < 0x800) {
        bytes += 2;
      } else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length
                 && text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else {
        bytes += 3;
      }
      if (bytes > maximumProposalBytes) { return true; }
    }
    return false;
  }
  function refuse(callback, response) {
    counter += 1;
    var requestId = 'req_' + counter;
    // Answered on a later turn, as the application's answers are.
    setTimeout(function () { if (typeof callback === 'function') { callback(response); } }, 0);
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
      if (typeof content === 'string' && exceedsProposalLimit(content)) {
        return refuse(callback, { success: false, error: proposalTooLarge });
      }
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
