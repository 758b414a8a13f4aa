// Minimal diagram page: keeps the contract and shows the text it receives.
const w = window as any;
const out = document.getElementById('diagram') as HTMLPreElement;
const container = document.querySelector('.msd-container') as HTMLElement;

w.currentZoom = 1.0;
w.previousContent = '';
w.receiveContent = (text: string) => { w.previousContent = String(text ?? ''); out.textContent = w.previousContent; };
w.renderDiagram = w.receiveContent;
w.updateChart = w.receiveContent;
w.receiveAST = (_ast: unknown) => {};
w.setZoomLevel = (percent: number) => {
  w.currentZoom = Math.min(5, Math.max(0.1, Number(percent) / 100));
  container.style.transform = `scale(${w.currentZoom})`;
};
w.getCurrentZoomLevel = () => w.currentZoom;
w.resetZoom = () => w.setZoomLevel(w.defaultZoomLevel ?? 100);
w.setShowNumberedSignals = (on: boolean) => { w.showNumberedSignals = !!on; };
w.setNumberedSignalsStyle = (style: string) => { w.numberedSignalsStyle = String(style); };
w.updateThemeSettings = (settings: Record<string, unknown>) => { w.themeSettings = settings; };
w.applyDescriptionFontSettings = (settings: Record<string, unknown>) => { w.descriptionFontSettings = settings; };
w.setMacOSTheme = (theme: string) => document.body.classList.toggle('dark', theme === 'dark');
w.exportSvg = () => `<svg xmlns="http://www.w3.org/2000/svg"><text y="16">${out.textContent?.replace(/[<&>]/g, c => ({ '<': '&lt;', '&': '&amp;', '>': '&gt;' } as any)[c]) ?? ''}</text></svg>`;
w.exportPng = async () => 'data:image/png;base64,';
w.exportPdf = async () => 'data:application/pdf;base64,';
