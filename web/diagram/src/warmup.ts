// The page's drawing code runs slowly until the engine has compiled it to fast code, which takes a
// number of runs. After the first drawings of a page, the way a key takes is rehearsed a few times
// while the page is idle (the text read again after a change, laid out, built and compared with
// what is on screen), so the user's first keys are drawn about as fast as later ones.
export class IdleWarmUp {
  private job: (() => void) | null = null;
  private cost = 0;
  private scheduled = false;

  constructor(private left: number) {}

  /** The newest rehearsal to run (replacing any offered before) and what a drawing took last (ms). */
  offer(job: () => void, cost: number) {
    // the first drawings of a page are slow because its code is not yet compiled; a rehearsal is
    // tried after a drawing of up to OFFER_LIMIT, and goes on while it stays within COST_LIMIT
    if (this.left <= 0 || cost > OFFER_LIMIT) return;
    this.job = job;
    this.cost = cost;
    if (!this.scheduled) this.schedule();
  }

  private schedule() {
    this.scheduled = true;
    requestIdleCallback(deadline => {
      const job = this.job;
      if (!job || this.left <= 0) { this.scheduled = false; return; }
      // a run only where it leaves the page free for the next key
      if (deadline.timeRemaining() < Math.min(45, 2 * this.cost)) { this.schedule(); return; }
      this.left--;
      const t = performance.now();
      try { job(); } catch { this.left = 0; }
      // a rehearsal that stays slow is of a drawing big enough to be compiled while it runs, and
      // repeating it would only hold up a key typed meanwhile
      this.cost = (performance.now() - t) / 2;
      if (this.cost > COST_LIMIT) this.left = 0;
      // (the job's own drawings offer it again meanwhile, which schedules nothing more)
      if (this.left > 0) this.schedule(); else { this.scheduled = false; this.job = null; }
    });
  }
}

// What one drawing may take for the rehearsals to start, and to go on (ms).
const OFFER_LIMIT = 250;
const COST_LIMIT = 40;
