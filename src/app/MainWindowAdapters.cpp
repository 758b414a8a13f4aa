#include "app/MainWindowAdapters.h"

#include "app/FileListServices.h"
#include "app/NoticeServices.h"
#include "app/WindowServices.h"

MainWindowAdapters::MainWindowAdapters(AppDelegate *delegate, QObject *parent)
    : QObject(parent),
      m_window(new WindowServices(delegate, this)),
      m_notices(new NoticeServices(delegate, this)),
      m_fileList(new FileListServices(delegate, this)),
      m_delegate(delegate)
{
}

MainWindowAdapters::~MainWindowAdapters() = default;

MainWindowServices MainWindowAdapters::services() const
{
    MainWindowServices services;
    services.window = m_window;
    services.notices = m_notices;
    services.fileList = m_fileList;
    services.pages = m_delegate ? m_delegate->pageBridge() : nullptr;
    return services;
}
