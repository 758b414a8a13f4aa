// Screenshots of the editor page for a look by eye: both notations highlighted (light and dark)
// and the review of a proposed change.
//   ORVINTA_WEBCONTENT=/path node web/editor/bench/screenshots.mjs [out-dir]
import path from 'node:path';
import { mkdirSync } from 'node:fs';
import { launchBrowser } from '../../shared/testing/browser.mjs';
import { openEditor } from '../testing/page.mjs';

const outDir = path.resolve(process.argv[2] || 'editor-screenshots');
mkdirSync(outDir, { recursive: true });

const plantuml = `@startuml
' Checkout, as the shop sees it
/' block comment
   over two lines '/
title "Checkout"
skinparam sequence {
  ArrowColor #1f6feb
  LifeLineBorderColor gray
}
actor Customer as C
participant "Web Shop" as S #lightblue
database Orders
autonumber
C -> S ++ : **place** order
S -[#red]> Orders : INSERT //order//
alt stock available
  Orders --> S : ok
else out of stock
  Orders -->x S : <color:red>failed</color>
end
note right of S
  Payment is taken
  only after <b>confirmation</b>
end note
== Shipping ==
...
||45||
S ->> C -- : confirmation\\nsent
[-> S : webhook
@enduml
`;

const mermaid = `sequenceDiagram
    %% Sign-in handshake
    title: Sign in
    autonumber
    actor U as User
    participant A as App
    participant I as Identity
    U->>+A: Open app
    A->>I: Authorise<br/>request
    loop Until token
        I-->>A: code
    end
    alt valid
        A-)U: Welcome
    else invalid
        A--xU: Error #35;1
    end
    Note over A,I: Tokens stay on device
    rect rgb(230, 240, 255)
        A-->>-U: done
    end
`;

const context = await launchBrowser();
try {
  const shots = [
    ['plantuml-light.png', plantuml, 'light'],
    ['mermaid-dark.png', mermaid, 'dark'],
  ];
  for (const [file, text, theme] of shots) {
    const page = await openEditor(context, { viewport: { width: 720, height: 620 } });
    await page.evaluate(([t, th]) => { window.setMacOSTheme(th); window.setEditorContentForRegularFile(t); }, [text, theme]);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(outDir, file) });
    await page.close();
  }
  const page = await openEditor(context, { viewport: { width: 1100, height: 560 } });
  const proposed = plantuml.replace('C -> S ++ : **place** order', 'C -> S ++ : **place** order\nS -> C : ask for address')
    .replace('Orders --> S : ok', 'Orders --> S : reserved');
  await page.evaluate(([p, o]) => window.setEditorContentForRegularFile(p, o), [proposed, plantuml]);
  await page.waitForFunction(() => document.getElementById('diff-summary').textContent !== '');
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(outDir, 'review.png') });
  console.log(`screenshots in ${outDir}`);
} finally {
  await context.close();
}
