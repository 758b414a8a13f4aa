// The page's drawing code runs slowly until the engine has compiled it to fast code, which takes a
// number of runs. After the first drawings of a page, the last diagram is laid out and built a few
// more times while the page is idle, so the user's first keys are drawn about as fast as later ones.
export class IdleWarmUp {
  private job: (() => void) | null = null;
  private cost = 0;
  private scheduled = false;

  constructor(private left: number) {}

  /** The newest drawing work to repeat (replacing any offered before) and what it took last (ms). */
  offer(job: () => void, cost: number) {
    // a drawing that takes longer runs its loops long enough to be compiled while it runs, and a
    // repeat of it would hold up a key typed meanwhile
    if (this.left <= 0 || cost > 20) return;
    this.job = job;
    this.cost = cost;
    if (!this.scheduled) this.schedule();
  }

  private schedule() {
    this.scheduled = true;
    requestIdleCallback(deadline => {
      this.scheduled = false;
      const job = this.job;
      if (!job || this.left <= 0) return;
      // a run only where it leaves the page free for the next key
      if (deadline.timeRemaining() < Math.min(40, 2 * this.cost)) { this.schedule(); return; }
      this.left--;
      try { job(); } catch { this.left = 0; }
      if (this.left > 0) this.schedule(); else this.job = null;
    });
  }
}
