// Keys and clicks made before the page's modules run (they wait for their
// imports), kept so that main.mjs can answer them in order.
{
    const events = [];
    const keep = (event) => events.push(event);
    addEventListener('keydown', keep);
    addEventListener('click', keep, true);
    window.quillEarlyEvents = () => {
        removeEventListener('keydown', keep);
        removeEventListener('click', keep, true);
        return events;
    };
}
